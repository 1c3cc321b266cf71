// The option menu's video page: brightness, contrast and gamma of the display's gamma ramp (applied
// to the device at once, and at build so the stored values hold from the start), the view distance,
// the dynamic grass and the shadow detail; its Display button leads to the display page.
#include <cmath>

#include "engine3d/render_device.h"
#include "foundation/text_interf.h"
#include "game/config.h"
#include "gui/arrow_slider.h"
#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "media/sound_man.h"
#include "screens/option_menu_interface.h"

namespace option_video {

// Positions are computed in double from the stored floats: the default brightness -0.2 then stands
// just below 40.
int brightness_to_slider(float v) {
  // One step is 0.02 and position 50 is zero, so 0 to 100 spans -1.0 to 1.0. The cast drops the
  // fraction: -0.2 gives 39, which converts back to -0.22. The record keeps its exact value until
  // the slider itself is moved.
  return int(double(v) / 0.02 + 50.0);
}
float slider_to_brightness(int p) {
  return float(p - 50) * 0.02f;
}
int contrast_to_slider(float v) {
  // Two scales meet at position 50, contrast 1.0: below it a step is 0.01 (from 0.5), above it
  // 0.04 (up to 3.0). A contrast of 2.0 gives 1.0 / 0.04 + 50 = 75. The breakpoint and steps must
  // match slider_to_contrast.
  return v > 1.0f ? int((double(v) - 1.0) / 0.04 + 50.0) : int((double(v) - 0.5) / 0.01);
}
float slider_to_contrast(int p) {
  return p <= 50 ? float(p) * 0.01f + 0.5f : float(p - 50) * 0.04f + 1.0f;
}
int gamma_to_slider(float v) {
  // The highest range is tested first, because a value above 3.0 would also pass the test for 1.0.
  // The pieces join at positions 50 (gamma 1.0) and 75 (gamma 3.0).
  if (v > 3.0f) return int((double(v) - 3.0) / 0.12 + 75.0);
  if (v > 1.0f) return int((double(v) - 1.0) / 0.08 + 50.0);
  return int((double(v) - 0.5) / 0.01);
}
float slider_to_gamma(int p) {
  // The steps grow from 0.01 to 0.08 to 0.12, giving fine control at the low end and a top of 6.0.
  // Position 80 is 5 * 0.12 + 3.0 = 3.6.
  if (p <= 50) return float(p) * 0.01f + 0.5f;
  if (p <= 75) return float(p - 50) * 0.08f + 1.0f;
  return float(p - 75) * 0.12f + 3.0f;
}
int view_distance_to_slider(int32_t v) {
  // Rounds down to a whole step of 768: 9000 gives 7975 / 768 = 10. Values under 1025 by less than
  // a step give 0, lower ones a negative position.
  return (v - 1025) / 768;
}
int32_t slider_to_view_distance(int p) {
  // 15360 / 20 is the 768 used by the inverse, so positions survive the round trip: 10 becomes
  // 8705 and then 10 again. The 21 positions cover 1025 to 16385.
  return p * 15360 / 20 + 1025;
}

}  // namespace option_video

namespace {

using namespace option_video;

// Indexes into video.rows; the build_row calls in build_video_page must keep this order.
enum VideoRow {
  BRIGHTNESS = 0,
  CONTRAST = 1,
  GAMMA = 2,
  VIEW_DISTANCE = 3,
  GRASS = 4,
  GRASS_DISTANCE = 5,
  GRASS_DENSITY = 6,
  SHADOWS = 7
};

ArrowSlider* slider(int count, int value) {
  auto* s = new ArrowSlider;
  s->create(448, 62, count, 0, 1, 1);
  s->set_value(value);
  return s;
}

// `texts` holds text numbers, while `selected` is the 1-based place in that list: with {2, 1},
// selecting 2 shows text 1.
ComboBox* box(std::initializer_list<int> texts, int selected) {
  auto* b = new ComboBox;
  b->create(448, 62, ComboBox::VALUE_PICKER, 1, 1);
  for (int t : texts) b->add_item(text_interf.optmenu(t));
  b->select(selected);
  return b;
}

// Hands over all three values before apply_gamma, so a change to any one of them can use the same
// call.
void apply_ramp() {
  render_device.set_brightness(config.brightness);
  render_device.set_contrast(config.contrast);
  render_device.set_gamma(config.gamma);
  render_device.apply_gamma();
}

}  // namespace

void OptionMenuInterface::build_video_page() {
  build_row(video, text_interf.optmenu(22), slider(101, brightness_to_slider(config.brightness)), nullptr);
  build_row(video, text_interf.optmenu(23), slider(101, contrast_to_slider(config.contrast)), nullptr);
  build_row(video, text_interf.optmenu(24), slider(101, gamma_to_slider(config.gamma)), nullptr);
  // Touches the render device while the page is being built, so the device and the loaded record
  // must be ready by then.
  apply_ramp();
  build_row(video, text_interf.optmenu(25), slider(21, view_distance_to_slider(int32_t(config.far_clip))),
            nullptr);
  build_row(video, text_interf.optmenu(28), nullptr, box({2, 1}, config.dynamic_grass ? 2 : 1));
  // One position is 20 units of range, so the slider covers 0 to 2000; a stored 1990 shows as 99.
  build_row(video, text_interf.optmenu(26), slider(101, config.grass_range / 20), nullptr);
  build_row(video, text_interf.optmenu(27), slider(101, config.grass_density), nullptr);
  // Shadow detail counts from 0 and box items from 1, hence the + 1 here and the - 1 when the box
  // is read.
  build_row(video, text_interf.optmenu(29), nullptr, box({18, 19, 20, 21}, config.shadow_detail + 1));
  build_bottom_button(video, 387, 487, text_interf.optmenu(33));
  build_bottom_button(video, 537, 637, text_interf.optmenu(39));
  build_bottom_button(video, 237, 337, text_interf.optmenu(57));
}

void OptionMenuInterface::free_video_page() {
  free_page(video);
}

void OptionMenuInterface::draw_video_page() {
  draw_rows(video);
}

bool OptionMenuInterface::input_video_page() {
  hover_rows(video);
  // For slider rows only: GRASS and SHADOWS are built with a null slider.
  auto value = [&](VideoRow r) { return video.rows[r].slider->value(); };
  if (video.rows[BRIGHTNESS].slider->poll()) {
    config.brightness = slider_to_brightness(value(BRIGHTNESS));
    apply_ramp();
    return true;
  }
  if (video.rows[CONTRAST].slider->poll()) {
    config.contrast = slider_to_contrast(value(CONTRAST));
    apply_ramp();
    return true;
  }
  if (video.rows[GAMMA].slider->poll()) {
    config.gamma = slider_to_gamma(value(GAMMA));
    apply_ramp();
    return true;
  }
  if (video.rows[VIEW_DISTANCE].slider->poll()) {
    // Only the record changes here; unlike the three ramp sliders, this one makes no device call.
    config.far_clip = uint32_t(slider_to_view_distance(value(VIEW_DISTANCE)));
    return true;
  }
  ComboBox& grass = *video.rows[GRASS].box;
  if (grass.poll()) {
    config.dynamic_grass = grass.selected == 1 ? 0 : 1;
    return true;
  }
  if (video.rows[GRASS_DISTANCE].slider->poll()) {
    const int32_t distance = value(GRASS_DISTANCE) * 20;
    // An unchanged distance returns before the grass switch is touched, so grass turned off at
    // range 1000 stays off if the slider reports position 50 again.
    if (distance == config.grass_range) return true;
    config.grass_range = distance;
    // The distance also drives the switch: 0 turns the grass off, anything else turns it on, and
    // the box is updated to match.
    config.dynamic_grass = distance == 0 ? 0 : 1;
    grass.select(distance == 0 ? 1 : 2);
    return true;
  }
  if (video.rows[GRASS_DENSITY].slider->poll()) {
    config.grass_density = value(GRASS_DENSITY);
    return true;
  }
  ComboBox& shadows = *video.rows[SHADOWS].box;
  if (shadows.poll()) {
    // An item outside 1 to 4 leaves the stored detail alone, though the call still counts as
    // handled.
    if (shadows.selected >= 1 && shadows.selected <= 4) config.shadow_detail = uint8_t(shadows.selected - 1);
    return true;
  }
  bool acted = false;
  if (video.buttons[0]->poll(0, 0, -1, 0, 0, 0)) {
    // The defaults are made in a copy, and only this page's eight settings are taken from it, so
    // the other pages' settings survive. The copy goes through validate_video before it is read.
    Config defaults = config;
    defaults.set_defaults();
    defaults.validate_video();
    config.brightness = defaults.brightness;
    video.rows[BRIGHTNESS].slider->set_value(brightness_to_slider(config.brightness));
    config.far_clip = defaults.far_clip;
    video.rows[VIEW_DISTANCE].slider->set_value(view_distance_to_slider(int32_t(config.far_clip)));
    config.contrast = defaults.contrast;
    video.rows[CONTRAST].slider->set_value(contrast_to_slider(config.contrast));
    config.dynamic_grass = defaults.dynamic_grass;
    grass.select(config.dynamic_grass ? 2 : 1);
    config.gamma = defaults.gamma;
    video.rows[GAMMA].slider->set_value(gamma_to_slider(config.gamma));
    // Has to follow the brightness, contrast and gamma assignments, or the device would get a mix
    // of old and default values.
    apply_ramp();
    config.grass_range = defaults.grass_range;
    video.rows[GRASS_DISTANCE].slider->set_value(config.grass_range / 20);
    config.shadow_detail = defaults.shadow_detail;
    shadows.select(config.shadow_detail + 1);
    config.grass_density = defaults.grass_density;
    video.rows[GRASS_DENSITY].slider->set_value(config.grass_density);
    acted = true;
  }
  // The else allows one page change per call: when back acts, the display button is not polled.
  if (video.buttons[1]->poll(27, 0, -1, 0, 0, 0)) {
    set_page(CATEGORIES);
    acted = true;
  } else if (video.buttons[2]->poll(0, 0, -1, 0, 0, 0)) {
    set_page(DISPLAY);
    acted = true;
  }
  return acted;
}

void OptionMenuInterface::animate_video_page() {
  // By the timing given for show_rows, the control of row 0 starts last, 50 * 7 = 350 ms after the
  // bottom row's, so the sound waits for the end of the cascade.
  if (update_page(video, video.rows[BRIGHTNESS].control())) sound_man.play_interface_sound(SLIDE_SOUND);
}

void OptionMenuInterface::reset_video_page() {
  reset_rows(video);
}

void OptionMenuInterface::show_video_page() {
  show_rows(video, 108);
}

void OptionMenuInterface::hide_video_page() {
  hide_rows(video);
}
