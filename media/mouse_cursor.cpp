/*
 * Loads the cursor pictures once and keeps the hardware cursor in step with the selected one. init
 * opens the pack, builds the palette and fills the table, whose entries point into the pack's
 * memory, so the pack has to stay open while they are used. Selecting a cursor renders its picture
 * into `surface` and hands that over with the hot spot. The position fields describe the picture's
 * rectangle, and each change of picture or position recomputes them from the hot spot.
 */
#include "media/mouse_cursor.h"

#include <cstring>

#include "foundation/byte_io.h"
#include "foundation/db.h"
#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "media/image_blit.h"
#include "platform/input/hardware_cursor.h"
#include "platform/os/os_dialog.h"

MouseCursor mouse_cursor;

namespace {

constexpr const char* CURSOR_PACK = "RESOURCE\\I_CURSOR.RES";
constexpr const char* CURSOR_TABLE = "RESOURCE\\CURSOR.RES";
constexpr const char* PALETTE_FILE = "RESOURCE\\PAL_STD.RES";
constexpr int PALETTE_OFFSET = 8;
// 256 colours of three bytes each.
constexpr int PALETTE_SIZE = 768;
// Record layout of the table, counted from the byte after the deletion flag: hot spot x at 7..9,
// y at 10..12, the picture's pack offset at 13..16.
constexpr int RECORD_HOT_X = 7;
constexpr int RECORD_HOT_Y = 10;
constexpr int RECORD_OFFSET = 13;
// The picture offset ends at byte 16, which makes 17 bytes, and the deletion flag adds one.
constexpr int RECORD_MIN_LENGTH = 18;

}  // namespace

MouseCursor::MouseCursor() = default;

MouseCursor::~MouseCursor() {
  deinit();
}

// A picture starts with its width and height as 16-bit numbers; one byte per pixel follows.
int MouseCursor::image_width(const uint8_t* picture) {
  return bytes::get_u16(picture);
}
int MouseCursor::image_height(const uint8_t* picture) {
  return bytes::get_u16(picture + 2);
}

void MouseCursor::init(int, const DisplayMode& mode) {
  screen_width = mode.width;
  screen_height = mode.height;
  // The pack has to be open before load_table, which fetches every picture from it.
  pack.open_whole(CURSOR_PACK, 1, 0);

  File file;
  uint8_t rgb[PALETTE_SIZE];
  file.open(PALETTE_FILE);
  file.seek(PALETTE_OFFSET, -1);
  if (!file.read(rgb, sizeof(rgb))) error_reporter.fatal("Error Loading %s", PALETTE_FILE);
  file.close();
  build_argb_table(rgb, palette, 1);

  load_table();
  std::memset(surface, 0, sizeof(surface));

  // The SDL cursor is a full-colour cursor: the system cursor display counter is made visible.
  show_count = 0;
  // show_count records how often the display counter was raised, so that deinit can lower it by
  // the same amount. A counter that was at -2 answers -1 here and needs the second call.
  int count = os::show_cursor(true);
  show_count++;
  if (count < 0) {
    os::show_cursor(true);
    show_count++;
  }
  initialised = 1;
}

// draw renders into a fixed 32 x 32 surface, so a larger picture would write past its end. Table
// pictures are checked on loading and again on selection, the default picture on selection.
void MouseCursor::check_picture(const uint8_t* picture, int index) const {
  int w = image_width(picture), h = image_height(picture);
  if (w > SIZE || h > SIZE)
    error_reporter.fatal("Error Loading %s: cursor %d is %d x %d, larger than 32 x 32", CURSOR_PACK, index, w,
                         h);
}

void MouseCursor::load_table() {
  Db db;
  db.open(CURSOR_TABLE, 1, 0);
  int count = db.rec_count();
  // The count has to fit the 16-bit table_count, and each record has to reach the end of the
  // picture offset.
  if (db.data_length() + 1 < RECORD_MIN_LENGTH || count > INT16_MAX)
    error_reporter.fatal("Error Loading %s", CURSOR_TABLE);
  if (table) mem_del(table);
  table_count = static_cast<int16_t>(count);
  // An empty table still gets room for one entry, so the request is never for zero bytes.
  table = static_cast<CursorEntry*>(mem_get_zero(sizeof(CursorEntry) * (count ? count : 1)));
  char digits[8];
  for (int i = 1; i <= count; i++) {
    const uint8_t* rec = db.record(i);
    if (!rec) error_reporter.fatal("Error Loading %s", CURSOR_TABLE);
    const uint8_t* picture = pack.load_at(bytes::get_u32(rec + RECORD_OFFSET));
    if (!picture) error_reporter.fatal("Error Loading %s", CURSOR_PACK);
    // The pack is in memory: the blob's size lies just before it.
    uint32_t blob_size = bytes::get_u32(picture - 4);
    // The size must cover the 4-byte header and all pixels: a 32 x 32 picture needs 4 + 1024 =
    // 1028 bytes. Testing for less than 4 first keeps the unsigned subtraction from wrapping.
    if (blob_size < 4 || blob_size - 4 < static_cast<uint32_t>(image_width(picture)) *
                                             static_cast<uint32_t>(image_height(picture)))
      error_reporter.fatal("Error Loading %s: cursor %d is cut short", CURSOR_PACK, i);
    check_picture(picture, i);
    CursorEntry& e = table[i - 1];
    e.image = picture;
    // The hot spot is stored as decimal text, three characters for each coordinate.
    e.hot_x = static_cast<int16_t>(Misc::atoi_n(digits, rec + RECORD_HOT_X, 3));
    e.hot_y = static_cast<int16_t>(Misc::atoi_n(digits, rec + RECORD_HOT_Y, 3));
  }
}

// Undoes init and returns at once when nothing is initialised, so the destructor may follow an
// explicit call. The table goes together with the pack, since its entries point into the pack's
// memory.
void MouseCursor::deinit() {
  if (!initialised) return;
  input::hw_cursor_show(false);
  // Brings the display counter back to where init found it, whichever way show_count has moved.
  while (show_count > 0) {
    os::show_cursor(false);
    show_count--;
  }
  while (show_count < 0) {
    os::show_cursor(true);
    show_count++;
  }
  input::hw_cursor_release();
  std::memset(surface, 0, sizeof(surface));
  if (table) mem_del(table);
  table = nullptr;
  table_count = 0;
  std::memset(palette, 0, sizeof(palette));
  pack.close();
  initialised = 0;
  image = nullptr;
  current = 0;
}

void MouseCursor::draw() {
  // Zero is a fully transparent pixel, so whatever a smaller picture does not cover stays
  // invisible.
  std::memset(surface, 0, sizeof(surface));
  if (image) blit_sprite_keyed_32(reinterpret_cast<uint8_t*>(surface), SIZE * 4, 0, 0, image, palette);
  input::hw_cursor_set_image(surface, hot_x, hot_y);
}

void MouseCursor::set_cursor(int index) {
  if (!initialised) return;
  // Remembers the screen point of the old hot spot before the hot spot changes. With left 100 and
  // hot_x 5 the point is 105; a new hot_x of 16 then puts left at 89, and the pointer does not
  // jump.
  int px = left + hot_x, py = top + hot_y;
  if (index == -1) {
    image = default_image;
    hot_x = default_hot_x;
    hot_y = default_hot_y;
  } else {
    if (index < 1 || index > table_count)
      error_reporter.fatal("MouseCursor::set_cursor - cursor %d is not in 1..%d", index, table_count);
    const CursorEntry& e = table[index - 1];
    image = e.image;
    hot_x = e.hot_x;
    hot_y = e.hot_y;
  }
  if (image) check_picture(image, index);
  width = image ? image_width(image) : 0;
  height = image ? image_height(image) : 0;
  current = static_cast<int16_t>(index);
  left = px - hot_x;
  top = py - hot_y;
  // right and bottom are inclusive: left 89 and width 32 give 120.
  right = left + width - 1;
  bottom = top + height - 1;
  draw();
  // While hidden, the new picture is prepared but not shown; the next move after unhiding shows
  // it.
  if (hidden) return;
  if (image) {
    input::hw_cursor_set_position(left + hot_x, top + hot_y, screen_width, screen_height);
    input::hw_cursor_show(true);
  } else {
    input::hw_cursor_show(false);
  }
}

// Stores the pointer itself, so the picture must outlive its use as default. The screen changes at
// once only if the default is the current cursor.
void MouseCursor::set_default_image(const uint8_t* picture, int x, int y) {
  default_image = picture;
  default_hot_x = x;
  default_hot_y = y;
  if (current == -1) set_cursor(-1);
}

void MouseCursor::select(int index) {
  if (index == 0) {
    current = 0;
    image = nullptr;
    input::hw_cursor_show(false);
    return;
  }
  // Skipping the current index avoids redrawing the picture and uploading it again.
  if (index != current) set_cursor(index);
}

void MouseCursor::move(int x, int y) {
  // busy turns away a call that arrives while another move is still at work.
  if (busy || !image) return;
  busy = 1;
  left = x - hot_x;
  top = y - hot_y;
  right = left + width - 1;
  bottom = top + height - 1;
  // The rectangle above is updated even while hidden, so the cursor reappears in the right place.
  if (!hidden) {
    input::hw_cursor_set_position(x, y, screen_width, screen_height);
    input::hw_cursor_show(true);
  } else {
    input::hw_cursor_show(false);
  }
  busy = 0;
}
