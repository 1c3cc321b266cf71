/*
 * Runs the scrolling credits as a small phase machine. open loads the first textures, stacks the
 * pictures below the screen and starts the first fade; from then on animate moves the phase
 * forward, driven by the background's alpha and the last picture's motion, while draw only reads
 * the state. input jumps to phase 4, and close undoes what open did to textures and cursor.
 * Textures of later backgrounds are taken and dropped on the way, so not all are held at once.
 */
#include "screens/credits_interface.h"

#include <cstdio>
#include <utility>

#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/text_interf.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "screens/screen_imports.h"

CreditsInterface credits_interface;

namespace {

using C = CreditsInterface;

// The order must follow TextureSlot, since a slot number indexes both this table and textures.
const char* const texture_names[C::TEXTURES] = {"credits_bg_1",      "credits_bg_2",      "credits_bg_3",
                                                "credits_bg_4",      "credits_bg_mask_1", "credits_bg_mask_2",
                                                "credits_bg_mask_3", "credits_bg_mask_4", "credits1",
                                                "credits2",          "credits3",          "credits_border"};
const char* const backgrounds[4] = {"bg1", "bg2", "bg3", "bg4"};
const char* const masks[4] = {"bg1_mask", "bg2_mask", "bg3_mask", "bg4_mask"};
const char* const picture_names[C::PICTURES] = {"t1", "t2", "t3", "t4", "t5"};

constexpr uint32_t TINT = 0xFF000000u;
const Colour WHITE(255, 255, 255, 255);

// Only the name changes; the corners of the widget stay as they were.
void set_bitmap(Image2D& image, const char* name) {
  std::snprintf(image.name, sizeof image.name, "%s", name);
}

// A bitmap of the table at its nominal size, white with the given alpha.
void bitmap(int x, int y, const char* name, int alpha, int16_t code2) {
  // An unknown name draws nothing. The corners are inclusive, hence the - 1 below: a width of 100
  // at x 372 ends at 471.
  const BmpEntry* e = credits_interface_res.find(name);
  if (!e) return;
  screen_2d.draw_bitmap(int16_t(x), int16_t(y), C::LAYER, name, &credits_interface_res,
                        Colour(255, 255, 255, alpha), Renderer2D::BLEND_NORMAL, 0, code2, 0, -1, -1, -1, -1,
                        0, int16_t(x + e->width - 1), int16_t(y + e->height - 1));
}

}  // namespace

void CreditsInterface::build() {
  background.create(0, 0, &credits_interface_res, "bg1", TINT, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1, -1, 0, 1,
                    1);
  for (int i = 0; i < PICTURES; ++i)
    pictures[i].create(PICTURE_X, STOP_Y, &credits_interface_res, picture_names[i], TINT, 3, 0, 2, 0, -1, -1,
                       -1, -1, 0, -1, -1, 0, 1, 1);
}

void CreditsInterface::free() {
  unload_images();
  background.destroy();
  for (Image2D& p : pictures) p.destroy();
}

// The slot test makes repeated calls harmless: animate asks again on every frame of a fade, yet
// one reference is held per slot. The mip level setting belongs to the whole texture array, so it
// is put back after the load.
void CreditsInterface::take(int slot) {
  if (textures[slot]) return;
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  textures[slot] = texture_array.get_texture(texture_names[slot], 1, 0);
  texture_array.set_mip_levels(mip_levels);
}

// Clearing the slot lets a later take load it again and keeps a second drop from releasing it
// twice.
void CreditsInterface::drop(int slot) {
  if (!textures[slot]) return;
  texture_array.release(textures[slot]);
  textures[slot] = nullptr;
}

void CreditsInterface::load_images() {
  for (int slot : {BG_1, MASK_1, PICTURES_1, PICTURES_2, PICTURES_3, BORDER}) take(slot);
}

void CreditsInterface::unload_images() {
  for (int slot = 0; slot < TEXTURES; ++slot) drop(slot);
}

void CreditsInterface::open() {
  load_images();
  mouse.hide_cursor();
  active = 1;
  phase = 0;
  set_bitmap(background, "bg1");
  background.set_alpha(0, 0.0f, 0.0f, 1, 0);
  background.set_alpha(1, FAST_FADE, 0.0f, 0, 0);
  // The pictures stacked below the screen, all scrolling up together.
  const int W = display_mode.width;
  int y = START_Y;
  // Each picture starts where the one before it ends. Its way is 632 pixels plus all heights down
  // to its own, so at the common speed the last one arrives last: heights of 1000 and 800 give
  // ways of 1632 and 2432.
  for (int i = 0; i < PICTURES; ++i) {
    const BmpEntry* e = credits_interface_res.find(picture_names[i]);
    // A missing entry counts as 1 by 1, so the rest of the stack is still laid out.
    int across = e ? e->width : 1, down = e ? e->height : 1;
    if (e && (e->turns & 1)) std::swap(across, down);
    Image2D& p = pictures[i];
    p.x2 = int16_t(p.x1 + across - 1);
    p.y2 = int16_t(p.y1 + down - 1);
    p.move_to(int16_t((W - across) / 2), int16_t(y), 0.0f, 0.0f, 1, 0);
    p.move_to(int16_t((W - across) / 2), int16_t(STOP_Y - down), SCROLL_SPEED, 0.0f, 0, 0);
    y += down;
  }
}

void CreditsInterface::close() {
  unload_images();
  active = 0;
  mouse.show_cursor();
}

// Stopping the pictures also meets animate's condition for leaving phase 4, so Esc leads into the
// closing fade at the next animate.
void CreditsInterface::input() {
  if (!active || mouse.event_key != KEY_ESCAPE) return;
  for (Image2D& p : pictures) p.stop_move();
  phase = 4;
}

void CreditsInterface::animate() {
  if (!active) return;
  background.update();
  // The scroll holds still until the first background is fully in.
  if (phase >= 1)
    for (Image2D& p : pictures) p.update();
  // The tests run from the last phase back, so a phase set in one call is first tested in the
  // next; the fade just begun for phase 5 is not mistaken for a finished one.
  if (phase == 6) {
    screen_imports.set_state(AppState::main_menu);
    return;
  }
  if (phase == 5 && background.fading.running == 0) phase = 6;
  if (phase == 4 && pictures[PICTURES - 1].motion.running == 0) {
    background.set_alpha(0, FAST_FADE, 0.0f, 0, 0);
    phase = 5;
  }
  // Alpha 1 means the new background fully covers the old one. The next bitmap then restarts at 0,
  // waits 13 s and needs about 3 s at 0.331 per second; the step from 3 to 4 leaves bg4 standing
  // at alpha 1.
  if (background.alpha == 1.0f && phase <= 3) {
    ++phase;
    if (phase <= 3) {
      set_bitmap(background, backgrounds[phase]);
      background.set_alpha(0, 0.0f, 0.0f, 1, 0);
      background.set_alpha(1, CROSS_FADE, 0.0f, 0, BACKGROUND_WAIT_MS);
    }
  }
  // The textures follow the phase while the background fades.
  if (background.fading.running) {
    switch (phase) {
      case 1:
        take(BG_2), take(MASK_2);
        break;
      case 2:
        // The first pair can go only now: during phase 1 it was still shown under the incoming
        // second one.
        take(BG_3), take(MASK_3), drop(BG_1), drop(MASK_1);
        break;
      case 3:
        take(BG_4), take(MASK_4), drop(BG_2), drop(MASK_2);
        break;
      case 4:
        drop(BG_3), drop(MASK_3);
        break;
      default:
        break;
    }
  }
}

void CreditsInterface::draw() {
  if (!active) return;
  const int W = display_mode.width, H = display_mode.height;
  const int fade_alpha = int(background.alpha * 255.0f);
  // In these phases no older background lies beneath, so a black quad does, and the frame and
  // title share the background's alpha.
  const bool fading_phase = phase == 0 || phase >= 5;
  // 1. The background.
  if (fading_phase) {
    screen_2d.draw_quad(0, 0, int16_t(W - 1), int16_t(H - 1), LAYER, Colour(0, 0, 0, 255), nullptr,
                        Renderer2D::BLEND_NORMAL, 1, 1, 0);
    background.draw(LAYER, 7);
  } else if (phase <= 3) {
    // The old background stays solid below while the widget, already renamed to
    // backgrounds[phase], fades in over it.
    bitmap(0, 0, backgrounds[phase - 1], 255, 0);
    background.draw(LAYER, 7);
  } else {
    bitmap(0, 0, "bg4", 255, 0);
  }
  // 2. The pictures still on their way (one that has stopped is gone).
  for (Image2D& p : pictures)
    if (p.motion.running) p.draw(LAYER, 7);
  // 3. The mask of the shown background, the next one's mask fading in over it.
  if (phase >= 1 && phase <= 3) {
    if (background.alpha != 0.0f) {
      // The two alphas add up to 255: at 0.5 the old mask gets 128 and the new one 127.
      bitmap(0, 0, masks[phase - 1], 255 - fade_alpha, 0);
      bitmap(0, 0, masks[phase], fade_alpha, 0);
    } else {
      bitmap(0, 0, masks[phase - 1], 255, 0);
    }
  } else if (phase == 4) {
    bitmap(0, 0, "bg4_mask", 255, 0);
  }
  // 4. The frame, the logo and the title line, fading with the background around the middle phases.
  const int alpha = fading_phase ? fade_alpha : 255;
  const int16_t code2 = fading_phase ? 2 : 0;
  bitmap(0, 0, "border", alpha, code2);
  bitmap(372, 24, "logo", alpha, code2);
  bitmap(316, 112, "bar", alpha, code2);
  font_goudy_bold_14.draw_text_centred(316, 112, 707, 135, LAYER,
                                       text_interf.get_text("CREDITS", fading_phase ? 1 : 2),
                                       Colour(255, 255, 255, alpha));
}
