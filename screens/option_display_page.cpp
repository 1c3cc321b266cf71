// The option menu's display page, reached from the video page: the display mode (the sizes the
// display reports), full screen or in a window, and vertical sync. A change is applied at once
// through a device reset; when the display refuses it, the settings before come back and the page
// says so.
#include <cstdio>

#include "engine3d/render_device.h"
#include "engine3d/surface.h"
#include "foundation/text_interf.h"
#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "gui/font_2d.h"
#include "media/sound_man.h"
#include "screens/option_menu_interface.h"

namespace {

enum DisplayRow { MODE = 0, FULL_SCREEN = 1, VSYNC = 2 };

ComboBox* on_off_box(bool on) {
  auto* b = new ComboBox;
  b->create(448, 62, ComboBox::VALUE_PICKER, 1, 1);
  b->add_item(text_interf.optmenu(2));
  b->add_item(text_interf.optmenu(1));
  b->select(on ? 2 : 1);
  return b;
}

}  // namespace

std::string OptionMenuInterface::mode_name(int width, int height) {
  char text[32];
  std::snprintf(text, sizeof text, "%d x %d", width, height);
  return text;
}

void OptionMenuInterface::build_display_page() {
  auto* modes_box = new ComboBox;
  modes_box->create(448, 62, ComboBox::VALUE_PICKER, 1, 1);
  build_row(display_page, text_interf.optmenu(58), nullptr, modes_box);
  build_row(display_page, text_interf.optmenu(59), nullptr, on_off_box(render_device.display.full_screen));
  build_row(display_page, text_interf.optmenu(60), nullptr, on_off_box(render_device.display.vsync));
  build_bottom_button(display_page, 462, 562, text_interf.optmenu(39));
}

void OptionMenuInterface::free_display_page() {
  free_page(display_page);
  display_modes.clear();
}

// The mode box lists the display's sizes, the one in force among them even when the display does
// not report it (a window of any size).
void OptionMenuInterface::fill_display_modes() {
  ComboBox& box = *display_page.rows[MODE].box;
  while (box.item_count() > 0) box.remove_item(1);
  box.select(0);
  display_modes.clear();
  for (const win::ScreenMode& m : render_device.display_modes()) display_modes.push_back({m.width, m.height});
  const DisplaySettings& now = render_device.display;
  bool listed = false;
  for (const ModeSize& m : display_modes) listed = listed || (m.width == now.width && m.height == now.height);
  if (!listed) display_modes.push_back({now.width, now.height});
  for (const ModeSize& m : display_modes) box.add_item(mode_name(m.width, m.height).c_str());
  show_display_in_force();
}

void OptionMenuInterface::show_display_in_force() {
  const DisplaySettings& now = render_device.display;
  ComboBox& box = *display_page.rows[MODE].box;
  for (size_t i = 0; i < display_modes.size(); ++i)
    if (display_modes[i].width == now.width && display_modes[i].height == now.height) box.select(int(i) + 1);
  display_page.rows[FULL_SCREEN].box->select(now.full_screen ? 2 : 1);
  display_page.rows[VSYNC].box->select(now.vsync ? 2 : 1);
}

void OptionMenuInterface::draw_display_page() {
  draw_rows(display_page);
  if (page == DISPLAY && !render_device.display_message.empty()) {
    const int o = offset();
    font_goudy14_22_white.draw_text_centred(0, o + 400, 1023, o + 430, PAGE_LAYER, text_interf.optmenu(61),
                                            Colour(255, 200, 120, 255), 0);
  }
}

bool OptionMenuInterface::input_display_page() {
  hover_rows(display_page);
  ComboBox& modes_box = *display_page.rows[MODE].box;
  bool changed = false;
  for (int r : {MODE, FULL_SCREEN, VSYNC})
    if (!changed && display_page.rows[size_t(r)].box->poll()) changed = true;
  if (changed) {
    DisplaySettings wanted = render_device.display;
    const int m = modes_box.selected;
    if (m >= 1 && m <= int(display_modes.size())) {
      wanted.width = display_modes[size_t(m - 1)].width;
      wanted.height = display_modes[size_t(m - 1)].height;
    }
    wanted.full_screen = display_page.rows[FULL_SCREEN].box->selected == 2 ? 1 : 0;
    wanted.vsync = display_page.rows[VSYNC].box->selected == 2 ? 1 : 0;
    render_device.request_display(wanted);
    // A reset makes new targets: the buffer wrappers let the old ones go and take the new ones.
    back_buffer.replace(nullptr);
    depth_buffer.replace(nullptr);
    render_device.reset_device();
    back_buffer.replace(render_device.back_surface);
    if (render_device.depth_surface) depth_buffer.replace(render_device.depth_surface);
    show_display_in_force();
    return true;
  }
  if (display_page.buttons[0]->poll(27, 0, -1, 0, 0, 0)) {
    set_page(VIDEO);
    return true;
  }
  return false;
}

void OptionMenuInterface::animate_display_page() {
  if (update_page(display_page, display_page.rows[MODE].control()))
    sound_man.play_interface_sound(SLIDE_SOUND);
}

void OptionMenuInterface::reset_display_page() {
  reset_rows(display_page);
}

void OptionMenuInterface::show_display_page() {
  render_device.display_message.clear();
  fill_display_modes();
  show_rows(display_page, 108);
}

void OptionMenuInterface::hide_display_page() {
  hide_rows(display_page);
}
