/*
 * Holds one picture or one text with its place, colour and drawing codes, and passes them to the
 * shared 2D renderer or to the font at each draw. create and create_text fill the fields for their
 * own kind and set created; from then on both refuse until destroy clears it. Drawing and click
 * tests read only these stored fields. The text is a heap copy owned here, while the table and the
 * font are borrowed pointers that are not deleted here.
 */
#include "gui/image_2d.h"

#include <cstdio>
#include <cstring>

#include "engine3d/colour.h"
#include "foundation/mem.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"

namespace {
constexpr const char* UNIT = "image2d";
}

Image2D::Image2D() {
  flags.scale_to_screen = 0;
  flags.enabled = 0;
  flags.shown = 0;
}

Image2D::~Image2D() {
  destroy();
}

int Image2D::create(int16_t x, int16_t y, const BmpRes* res, const char* bitmap, uint32_t image_colour,
                    int16_t blend_mode, int16_t c1, int16_t c2, int16_t c3, int16_t su1, int16_t sv1,
                    int16_t su2, int16_t sv2, int16_t /*turns*/, int16_t right, int16_t bottom,
                    uint8_t scale_to_screen, uint8_t enabled, uint8_t shown) {
  if (created) return 0;
  const BmpEntry* e = res && bitmap ? res->find(bitmap) : nullptr;
  x1 = x;
  y1 = y;
  // Corners are inclusive, hence the - 1: an entry 64 pixels wide at x = 100 ends at 163.
  x2 = right != -1 ? right : int16_t(x + (e ? e->width : 1) - 1);
  y2 = bottom != -1 ? bottom : int16_t(y + (e ? e->height : 1) - 1);
  kind = BITMAP;
  table = res;
  // Cuts the name to 15 characters and terminates it in any case.
  std::snprintf(name, sizeof name, "%s", bitmap ? bitmap : "");
  colour = image_colour;
  blend = blend_mode;
  code1 = c1;
  code2 = c2;
  code3 = c3;
  u1 = su1;
  v1 = sv1;
  u2 = su2;
  v2 = sv2;
  flags.scale_to_screen = scale_to_screen;
  flags.enabled = enabled;
  flags.shown = shown;
  created = 1;
  return 1;
}

int Image2D::create_text(int16_t x, int16_t y, Font2D* text_font, const char* value, int16_t align,
                         uint32_t text_colour, int16_t case_value, int16_t c1, int16_t c2, int16_t c3,
                         float sx, float sy, uint8_t scale_to_screen, uint8_t enabled, uint8_t shown) {
  if (created) return 0;
  x1 = x;
  y1 = y;
  kind = TEXT;
  font = text_font;
  alignment = align;
  colour = text_colour;
  case_mode = case_value;
  code1 = c1;
  code2 = c2;
  code3 = c3;
  scale_x = sx;
  scale_y = sy;
  set_text(value);
  flags.scale_to_screen = scale_to_screen;
  flags.enabled = enabled;
  flags.shown = shown;
  created = 1;
  return 1;
}

// create_text leaves x2, y2 and the wrap values as they were, so left text, which is cut at x2,
// and the centred and wrapped alignments depend on this call. It does not test created, so it may
// come before or after create_text.
void Image2D::set_size_and_source(int16_t right, int16_t bottom, int16_t w1, int16_t w2, int16_t w3,
                                  uint8_t w4, int16_t w5) {
  x2 = right;
  y2 = bottom;
  wrap1 = w1;
  wrap2 = w2;
  wrap3 = w3;
  wrap4 = w4;
  wrap5 = w5;
}

void Image2D::set_text(const char* value) {
  if (!value || !value[0]) return;
  const size_t n = std::strlen(value) + 1;
  char* copy = static_cast<char*>(mem.get(n, UNIT, __LINE__));
  std::memcpy(copy, value, n);
  // The old text goes only after the copy is made, so value may point into the current text.
  if (text) mem.del(text, UNIT, __LINE__);
  text = copy;
}

// Can be called again, since text is nulled once freed. Kind, font and flags keep their values;
// created = 0 is what stops draw and clicked and lets the object be created anew.
int Image2D::destroy() {
  table = nullptr;
  name[0] = '\0';
  if (text) mem.del(text, UNIT, __LINE__);
  text = nullptr;
  created = 0;
  return 1;
}

int Image2D::draw(int32_t layer, uint8_t /*mode*/) {
  if (!created || !flags.shown) return 0;
  Colour c(colour);
  // Fades this draw only: a colour alpha of 200 with a widget alpha of 0.5 gives 100. The stored
  // colour stays as it is, so repeated draws do not fade further.
  c.a = uint8_t(float(c.a) * alpha);
  D3DCOLOR packed = 0;
  c.to_d3dcolor(&packed);
  if (kind == BITMAP) {
    screen_2d.draw_bitmap(x1, y1, layer, name, table, c, uint32_t(blend), code1, code2, code3, u1, v1, u2, v2,
                          0, x2, y2);
  } else if (kind == TEXT) {
    draw_text_kind(layer, packed);
  }
  return 1;
}

// The button argument is not used; both mouse tests ask for button 0.
int Image2D::clicked(int /*button*/) const {
  if (!created || !flags.shown || !flags.enabled) return 0;
  int rx1 = x1, ry1 = y1, rx2 = x2, ry2 = y2;
  float fx = 1.0f, fy = 1.0f;
  // The corners stay as stored unless the flag asks for scaling. The factors fx and fy are filled
  // by the call but not needed here.
  if (flags.scale_to_screen) Renderer2D::scale_rect_to_screen(x1, y1, x2, y2, fx, fy, rx1, ry1, rx2, ry2);
  return mouse.click_count_in(rx1, ry1, rx2, ry2, 0) || mouse.released_in(rx1, ry1, rx2, ry2, 0) ? 1 : 0;
}

void Image2D::draw_text_kind(int32_t layer, uint32_t drawn_colour) const {
  // Without a font or a text there is nothing to draw.
  if (!font || !text) return;
  // The packed colour already carries the faded alpha from draw, so alpha must not be applied
  // again.
  const Colour c(drawn_colour);
  switch (alignment) {
    case ALIGN_LEFT:
      font->draw_text(x1, y1, layer, text, c, x2, case_mode, code1, code2, code3, scale_x, scale_y);
      break;
    case ALIGN_CENTRED:
      font->draw_text_centred(x1, y1, x2, y2, layer, text, c, case_mode, code1, code2, code3, scale_x,
                              scale_y);
      break;
    case ALIGN_RIGHT:
      font->draw_text_right(x1, y1, layer, text, c, case_mode, code1, code2, code3, scale_x, scale_y);
      break;
    // Passes all five wrap values but not case_mode, which has no effect on this alignment.
    case ALIGN_WRAPPED:
      font->draw_wrapped(x1, y1, x2, y2, layer, text, c, wrap1, wrap2, wrap3, code1, code2, code3, scale_x,
                         scale_y, wrap4, wrap5);
      break;
    // Passes case_mode and wrap1 only; wrap2 to wrap5 have no effect here.
    case ALIGN_WRAPPED_CENTRED:
      font->draw_wrapped_aligned(x1, y1, x2, y2, layer, text, c, wrap1, case_mode, code1, code2, code3,
                                 scale_x, scale_y, Font2D::ALIGN_CENTRE);
      break;
    default:
      break;
  }
}
