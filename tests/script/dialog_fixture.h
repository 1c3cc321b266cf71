// Dialog boxes in tests: speakers of named unit types, a stand-in for the dialog font (every glyph 8
// pixels wide, lines 22 pixels high), the cut scene running or not, and the frame's input event.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "control/cut_scene_interface.h"
#include "data/item_res.h"
#include "engine3d/render_device.h"
#include "foundation/frame_clock.h"
#include "foundation/mem.h"
#include "gui/font_2d.h"
#include "media/input_event.h"
#include "media/mouse_key.h"
#include "script/dialog_box_manager.h"
#include "script/dialog_voice_list.h"
#include "tests/script/unit_functions_fixture.h"

class DialogTest : public UnitFunctionsTest {
 protected:
  static constexpr int GLYPH_WIDTH = 8;
  static constexpr int LINE_HEIGHT = 22;

  void SetUp() override {
    UnitFunctionsTest::SetUp();
    dialog_box_manager.deinit();
    dialog_box_manager.init();
  }
  void TearDown() override {
    dialog_box_manager.deinit();
    dialog_voice_list.deinit();
    unload_font();
    clear_event();
    render_device.present_params.back_buffer_width = 0;
    render_device.present_params.back_buffer_height = 0;
    cut_scene_interface.state = CutSceneInterface::NONE;
    cut_scene_interface.fade = 0;
    cut_scene_interface.ending = 0;
    item_res.deinit();
    UnitFunctionsTest::TearDown();
  }

  // A unit of a type of that name (made once), with the given unit name.
  int32_t speaker(const char* type_name, const char* unit_name = "Brul") {
    int32_t type = unit_res.find(type_name);
    if (!type) {
      UnitType t;
      std::snprintf(t.name, sizeof t.name, "%s", type_name);
      t.unit_class = UNIT_LIGHT_INFANTRY;
      t.hit_points = 100;
      type = unit_res.add(std::move(t));
    }
    const int32_t recno = unit_array.add(int16_t(type));
    unit_array[recno]->name = unit_name;
    return recno;
  }
  // An armour item type of that name.
  static int16_t armour(const char* name) {
    ItemInfo info;
    info.name = name;
    return item_res.add(info);
  }

  static void load_font(int glyph_width = GLYPH_WIDTH) {
    Font2D& f = font_goudy14_22_white;
    f.free();
    f.first_char = 32;
    f.last_char = 126;
    f.glyphs = static_cast<FontGlyph*>(mem_get_zero(sizeof(FontGlyph) * 95));
    for (int i = 0; i < 95; ++i) f.glyphs[i].width = int16_t(glyph_width), f.glyphs[i].height = LINE_HEIGHT;
    f.line_height_px = f.max_height = f.text_height_px = LINE_HEIGHT;
    f.space_width_px = int16_t(glyph_width);
    f.loaded = 1;
  }
  static void unload_font() { font_goudy14_22_white.free(); }

  static void screen(int width, int height) {
    render_device.present_params.back_buffer_width = uint32_t(width);
    render_device.present_params.back_buffer_height = uint32_t(height);
  }
  // The cut-scene mode running and faded in (or not at all).
  static void cut_scene(bool running, float fade = 255.0f) {
    cut_scene_interface.active = running ? 1 : 0;
    cut_scene_interface.state = running ? CutSceneInterface::RUNNING : CutSceneInterface::NONE;
    cut_scene_interface.fade = running ? fade : 0.0f;
  }

  // The frame's event.
  static void clear_event() {
    mouse.has_mouse_event_flag = mouse.has_joystick_event_flag = 0;
    mouse.event_scan = mouse.event_key = 0;
    mouse.event_kind = INPUT_KEY_UP;
    mouse.held_scan = 0;
  }
  static void left_press(int x, int y) {
    clear_event();
    mouse.has_mouse_event_flag = 1;
    mouse.event_kind = INPUT_LEFT_DOWN;
    mouse.click[0].click_count = 1;
    mouse.click[0].press_x = mouse.x = x;
    mouse.click[0].press_y = mouse.y = y;
  }
  static void key_press(int key, bool repeated = false) {
    clear_event();
    mouse.event_kind = INPUT_KEY_DOWN;
    mouse.event_scan = mouse.held_scan = 57;
    mouse.event_key = key;
    // A held key repeats after the delay.
    mouse.held_time = int32_t(mouse.now_ms() - (repeated ? 2000u : 0u));
  }
  static void pad_press(int button) {
    clear_event();
    mouse.has_joystick_event_flag = 1;
    mouse.event_kind = INPUT_JOYSTICK_DOWN;
    mouse.event_slot = uint8_t(button);
  }

  // One frame of play as the passes run it: display, input, then the logic's animate. `ms` of real
  // time pass.
  static void frame(uint32_t ms = 16) {
    frame_clock.elapsed_ms = ms;
    frame_clock.real_ms += ms;
    dialog_box_manager.update(7);
    dialog_box_manager.process_input(0);
    dialog_box_manager.animate();
  }
};
