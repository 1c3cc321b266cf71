// A passive widget showing one interface bitmap of a table, or one text in a font. Hidden until
// created; it answers no input but a plain click test.
#pragma once

#include <cstdint>

#include "gui/widget_2d.h"

class BmpRes;
class Font2D;

class Image2D : public Widget2D {
 public:
  enum Kind : uint8_t { BITMAP = 0, TEXT = 1, NONE = 255 };
  // Text alignments.
  enum Align : int16_t {
    ALIGN_LEFT = 0,     // at x1, cut at x2
    ALIGN_CENTRED = 1,  // centred in the rectangle
    ALIGN_RIGHT = 2,    // right-aligned to x1
    ALIGN_WRAPPED = 3,  // word-wrapped in the rectangle
    ALIGN_WRAPPED_CENTRED = 4,
  };
  static constexpr int NAME_LENGTH = 15;

  Image2D();
  ~Image2D() override;
  Image2D(const Image2D&) = delete;
  Image2D& operator=(const Image2D&) = delete;

  // 0 when already created. Right or bottom -1 take the entry's size; a name the table lacks then
  // gives a one-pixel image at (x, y).
  int create(int16_t x, int16_t y, const BmpRes* table, const char* name, uint32_t colour, int16_t blend,
             int16_t code1, int16_t code2, int16_t code3, int16_t u1, int16_t v1, int16_t u2, int16_t v2,
             int16_t turns, int16_t right, int16_t bottom, uint8_t scale_to_screen, uint8_t enabled,
             uint8_t shown);
  // 0 when already created. Only the top-left corner is set; set_size_and_source gives the rest.
  int create_text(int16_t x, int16_t y, Font2D* font, const char* text, int16_t alignment, uint32_t colour,
                  int16_t case_mode, int16_t code1, int16_t code2, int16_t code3, float scale_x,
                  float scale_y, uint8_t scale_to_screen, uint8_t enabled, uint8_t shown);
  void set_size_and_source(int16_t right, int16_t bottom, int16_t wrap1, int16_t wrap2, int16_t wrap3,
                           uint8_t wrap4, int16_t wrap5);
  // Replaces the owned copy; a null or empty text keeps the current one.
  void set_text(const char* text);
  int destroy();
  // The mode is not used. Answers 1 when created and shown.
  int draw(int32_t layer, uint8_t mode);
  // A left press or release inside the rectangle of a created, shown and enabled image.
  int clicked(int button) const;

  uint8_t created = 0;
  uint8_t kind = NONE;
  const BmpRes* table = nullptr;
  char name[NAME_LENGTH + 1] = {};
  int16_t blend = 3;
  int16_t u1 = -1, v1 = -1, u2 = -1, v2 = -1;  // source rectangle in the entry; -1 the whole bitmap
  Font2D* font = nullptr;
  char* text = nullptr;  // owned
  int16_t alignment = ALIGN_LEFT;
  int16_t case_mode = 0;
  float scale_x = 1.0f, scale_y = 1.0f;
  int16_t wrap1 = 0, wrap2 = 0, wrap3 = 0;  // wrap1: extra pixels between lines
  uint8_t wrap4 = 0;
  int16_t wrap5 = 0;
  uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
  int16_t code1 = 0, code2 = 2, code3 = 0;

 private:
  void draw_text_kind(int32_t layer, uint32_t drawn_colour) const;
};
