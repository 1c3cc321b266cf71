/*
 * Draws the menu backdrop, whose four border pieces slide in from beyond the edges while the rest
 * fades in. After build, slide_in or slide_out only sets targets; animate has to run each frame to
 * move the pieces and settle the state. Textures are taken on slide_in and released when the slide
 * out ends.
 */
#include "screens/in_game_menu_background.h"

#include <cstdio>
#include <cstring>

#include "engine3d/texture_array.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "media/sound_man.h"

InGameMenuBackground in_game_menu_background;

namespace {

using B = InGameMenuBackground;

// Where a piece rests outside and inside the screen, its draw layer, and whether it starts
// transparent.
struct PieceSpec {
  const char* image;  // null: the title text
  int16_t out_x, out_y, in_x, in_y;
  int layer;
  bool fades;
};
// Rows are indexed by the same piece constants as the pieces array, so their order has to match.
const PieceSpec specs[B::PIECES] = {
    {"left", -512, 0, 0, 0, 5, false},    {"right", 1024, 0, 512, 0, 5, false},
    {"top", 0, -184, 0, 0, 1, false},     {"bottom", 0, 768, 0, 704, 1, false},
    {"woodtex", 0, 0, 0, 0, 10, true},    {"titlebar", 0, 0, 0, 0, 1, true},
    {"title", 312, 48, 312, 48, 1, true}, {nullptr, 312, 50, 312, 50, 1, true},
    {"sphere", 40, 24, 40, 24, 5, true},  {"ring", 0, 0, 0, 0, 5, true},
    {"l_arrow", 0, 54, 0, 54, 1, true},   {"r_arrow", 0, 54, 0, 54, 1, true},
};
const char* const texture_names[B::TEXTURES] = {"igamebg1", "igamebg2", "igamebg3", "igamebg4"};
constexpr int SLIDING[] = {B::LEFT, B::RIGHT, B::TOP, B::BOTTOM};
constexpr int SLOW_FADES[] = {B::WOODTEX, B::SPHERE, B::RING};
constexpr int FAST_FADES[] = {B::TITLEBAR, B::TITLE, B::TITLE_TEXT, B::LEFT_ARROW, B::RIGHT_ARROW};

int image_width(const char* name) {
  const BmpEntry* e = in_game_menu_background_res.find(name);
  return e ? e->width : 0;
}

}  // namespace

void InGameMenuBackground::build() {
  for (int p = 0; p < PIECES; ++p) {
    const PieceSpec& s = specs[p];
    Image2D& image = pieces[p];
    if (s.image) {
      image.create(s.out_x, s.out_y, &in_game_menu_background_res, s.image, 0xFFFFFFFFu, 3, 0, 2, 0, -1, -1,
                   -1, -1, 0, -1, -1, 0, 1, 1);
    } else {
      image.create_text(s.out_x, s.out_y, &font_goudy14_22_white, "", Image2D::ALIGN_CENTRED, 0xFFFFFFFFu, 0,
                        0, 2, 0, 1.0f, 1.0f, 0, 1, 1);
      image.set_size_and_source(int16_t(s.out_x + image_width("title")), 68, 0, 0, 0, 0, 0);
    }
    if (s.fades) image.set_alpha(0, 0.0f, 0.0f, 1, 0);
  }
}

void InGameMenuBackground::free() {
  unload_images();
  for (Image2D& p : pieces) p.destroy();
}

void InGameMenuBackground::load_images() {
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  for (int i = 0; i < TEXTURES; ++i)
    if (!textures[i]) textures[i] = texture_array.get_texture(texture_names[i], 1, 0);
  texture_array.set_mip_levels(mip_levels);
}

void InGameMenuBackground::unload_images() {
  for (Texture*& t : textures) {
    if (t) texture_array.release(t);
    t = nullptr;
  }
}

void InGameMenuBackground::slide_in() {
  // Turning back during a slide out makes no sound, as shown is still 1 then.
  if (!shown) sound_man.play_interface_sound("MENU_SLIDE_IN");
  state = SLIDING_IN;
  shown = 1;
  load_images();
  // Each speed fits its distance: the sides cover 512 at 5120, a ratio of 0.1, while top (184 at
  // 920) and bottom (64 at 320) both come to 0.2.
  pieces[LEFT].move_to(0, 0, 5120.0f, 0.0f, 0, 100);
  pieces[RIGHT].move_to(512, 0, 5120.0f, 0.0f, 0, 100);
  pieces[TOP].move_to(0, 0, 920.0f, 0.0f, 0, 0);
  pieces[BOTTOM].move_to(0, 704, 320.0f, 0.0f, 0, 0);
  for (int p : SLOW_FADES) pieces[p].set_alpha(1, 5.0f, 0.0f, 0, 0);
  for (int p : FAST_FADES) pieces[p].set_alpha(1, 10.0f, 0.0f, 0, 200);
}

// shown stays 1 so that draw keeps showing the pieces as they leave; animate clears it at the end.
void InGameMenuBackground::slide_out() {
  state = SLIDING_OUT;
  for (int p : SLIDING) {
    const float speed = p == TOP ? 920.0f : p == BOTTOM ? 320.0f : 5120.0f;
    pieces[p].move_to(specs[p].out_x, specs[p].out_y, speed, 0.0f, 0, 100);
  }
  for (int p : SLOW_FADES) pieces[p].set_alpha(0, 5.0f, 0.0f, 0, 100);
  for (int p : FAST_FADES) pieces[p].set_alpha(0, 10.0f, 0.0f, 0, 0);
  sound_man.play_interface_sound("MENU_SLIDE_OUT");
}

// Puts every piece at its outside state at once. The textures stay held, and a later slide_in
// reuses them.
void InGameMenuBackground::hide() {
  state = OUT;
  shown = 0;
  for (int p : SLIDING) pieces[p].move_to(specs[p].out_x, specs[p].out_y, 0.0f, 0.0f, 1, 0);
  for (int p : SLOW_FADES) pieces[p].set_alpha(0, 0.0f, 0.0f, 1, 0);
  for (int p : FAST_FADES) pieces[p].set_alpha(0, 0.0f, 0.0f, 1, 0);
}

void InGameMenuBackground::set_title(const char* text) {
  const char* value = text ? text : "";
  std::snprintf(title, sizeof title, "%s", value);
  Image2D& t = pieces[TITLE_TEXT];
  // An empty text keeps the old one in the image: give it a blank instead.
  t.set_text(value[0] ? value : " ");
  // With no title the arrows can stay where they are, because draw skips them.
  if (!value[0]) return;
  // The arrows stand 2 pixels off the centred text. For a text width of 100, a title image of 400
  // and an arrow of 30, the text covers 462 to 562, the left arrow starts at 430 and the right one
  // at 564.
  const int a = font_goudy14_22_white.text_width(value), b = image_width("title"), c = image_width("l_arrow");
  pieces[LEFT_ARROW].move_to(int16_t((b - a) / 2 - c + 310), 54, 0.0f, 0.0f, 1, 0);
  pieces[RIGHT_ARROW].move_to(int16_t((a + b) / 2 + 314), 54, 0.0f, 0.0f, 1, 0);
}

// Part 0 draws everything, 1 the wood and sphere, 2 the frame and title, so a caller can draw
// between the two halves.
void InGameMenuBackground::draw(int part) {
  if (!shown) return;
  auto draw_piece = [&](int p) { pieces[p].draw(specs[p].layer, 7); };
  if (part == 0 || part == 1) {
    draw_piece(WOODTEX);
    draw_piece(SPHERE);
  }
  if (part == 0 || part == 2) {
    for (int p : {LEFT, RIGHT, TOP, BOTTOM, RING, TITLEBAR}) draw_piece(p);
    if (title[0])
      for (int p : {TITLE, TITLE_TEXT, LEFT_ARROW, RIGHT_ARROW}) draw_piece(p);
  }
}

void InGameMenuBackground::animate() {
  if (state != SLIDING_IN && state != SLIDING_OUT) return;
  for (Image2D& p : pieces) p.update();
  // One piece stands for the whole slide. Once the state changes no piece is updated any more, so
  // the title bar on the way in, and the wood on the way out, must be the last to finish.
  if (state == SLIDING_IN && pieces[TITLEBAR].alpha == 1.0f) {
    state = IN;
  } else if (state == SLIDING_OUT && pieces[WOODTEX].alpha == 0.0f) {
    state = OUT;
    shown = 0;
    unload_images();
  }
}
