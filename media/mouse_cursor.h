// The mouse cursor (global `mouse_cursor`): the cursor pictures of the pack "RESOURCE\I_CURSOR.RES",
// listed with their hot spots by the table "RESOURCE\CURSOR.RES" and coloured by the standard
// palette "RESOURCE\PAL_STD.RES". Selecting a cursor draws its picture into a 32 x 32 colour
// picture handed to the hardware cursor; the input object (global `mouse`) moves, hides and
// shows it. The engine start calls init with the display mode, then set_cursor (1).
#pragma once

#include <cstdint>

#include "foundation/resdb.h"
#include "media/display_mode.h"

struct CursorEntry {
  int16_t hot_x;
  int16_t hot_y;
  const uint8_t* image;  // in the pack's memory
};

class MouseCursor {
 public:
  static constexpr int SIZE = 32;

  MouseCursor();
  ~MouseCursor();
  MouseCursor(const MouseCursor&) = delete;
  MouseCursor& operator=(const MouseCursor&) = delete;

  // `buffers` is the back-buffer count; the hardware cursor needs no save area for them. `mode` is
  // the display mode, whose size the hardware cursor's position is scaled from.
  void init(int buffers, const DisplayMode& mode);
  void load_table();
  void deinit();

  // Shows cursor `index` (1..table_count, or -1 for the default picture) with its hot spot where
  // the current hot spot was. An index outside the table is a fatal error.
  void set_cursor(int index);
  void set_default_image(const uint8_t* picture, int x, int y);
  // 0 removes the cursor; another index is selected unless it is the current one.
  void select(int index);
  // Puts the hot spot on screen point (x, y); nothing while busy or without a picture.
  void move(int x, int y);

  static int image_width(const uint8_t* picture);
  static int image_height(const uint8_t* picture);

  uint8_t initialised = 0;
  uint8_t hidden = 0;
  int16_t current = 0;  // 1..n from the table, -1 the default picture, 0 none
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t hot_x = 0, hot_y = 0;
  int32_t width = 0, height = 0;
  uint8_t busy = 0;
  const uint8_t* image = nullptr;
  uint32_t surface[SIZE * SIZE] = {};  // A8R8G8B8, handed to the hardware cursor
  const uint8_t* default_image = nullptr;
  int32_t default_hot_x = 0, default_hot_y = 0;
  int16_t table_count = 0;
  CursorEntry* table = nullptr;
  Resdb pack;
  uint32_t palette[256] = {};  // the standard palette as A8R8G8B8; 255 transparent
  int32_t screen_width = 0, screen_height = 0;
  int32_t show_count = 0;

 private:
  void check_picture(const uint8_t* picture, int index) const;
  void draw();
};

extern MouseCursor mouse_cursor;
