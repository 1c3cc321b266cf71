/*
 * Keeps up to two counter panels and paints them from the running scenario's tallies at each draw.
 * Both panels share one texture, taken when the first goes up and released when the last goes
 * down, and one flag that hides or shows the life bars of ordinary units. Ending a panel therefore
 * looks at the other one before it lets the shared state go.
 */
#include "screens/kill_interface.h"

#include <algorithm>
#include <cstdio>

#include "control/cut_scene_interface.h"
#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "game/scenario.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "script/script_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

KillInterface kill_interface;

void KillInterface::build() {
  table = &kill_interface_res;
  texture = nullptr;
  limit_1 = limit_2 = 0;
}

void KillInterface::free() {
  unload_images();
  limit_1 = limit_2 = 0;
}

void KillInterface::load_images() {
  // A held texture is kept, so a repeated call takes no second hold and the single release in
  // unload_images is enough.
  if (texture) return;
  const int32_t mips = texture_array.get_mip_levels();
  // The mip level count belongs to the whole texture array, so it is put back once this texture is
  // fetched.
  texture_array.set_mip_levels(1);
  texture = texture_array.get_texture("KILL", 1, 0);
  texture_array.set_mip_levels(mips);
}

void KillInterface::unload_images() {
  if (texture) texture_array.release(texture);
  texture = nullptr;
}

void KillInterface::set_common_bars_hidden(bool hidden) {
  common_bars_hidden = hidden ? 1 : 0;
  // The life bars of ordinary units (kind 0) follow the flag.
  for (int32_t r = 1; r <= unit_array.size(); ++r) {
    Unit* u = unit_array[r];
    if (!u || u->is_dead() || !u->status_bar) continue;
    const UnitType* t = unit_res[u->unit_type];
    if (t && t->kind == 0) u->status_bar->hide_common = common_bars_hidden;
  }
}

// A kind that counts no citizens leaves the life bars as they are. With panel 2 up the texture is
// already held.
void KillInterface::start(uint8_t type) {
  shown_1 = 1;
  type_1 = type;
  if (counts_citizens(type)) set_common_bars_hidden(false);
  if (!shown_2) load_images();
}

void KillInterface::start_2(uint8_t type) {
  shown_2 = 1;
  type_2 = type;
  if (counts_citizens(type)) set_common_bars_hidden(false);
  if (!shown_1) load_images();
}

void KillInterface::end() {
  shown_1 = 0;
  if (shown_2) {
    // The bars stay shown while the remaining panel still counts citizens.
    if (!counts_citizens(type_2)) set_common_bars_hidden(true);
  } else {
    set_common_bars_hidden(true);
    unload_images();
  }
}

void KillInterface::end_2() {
  // Without this return a stray call with no panel up would hide the bars again.
  if (!shown_2) return;
  shown_2 = 0;
  if (shown_1) {
    if (!counts_citizens(type_1)) set_common_bars_hidden(true);
  } else {
    set_common_bars_hidden(true);
    unload_images();
  }
}

void KillInterface::counter_text(uint8_t type, int32_t limit, char* out, int size) {
  if (size <= 0) return;
  out[0] = 0;
  const Scenario* s = script_imports.scenario();
  int32_t value = 0;
  switch (type) {
    case 0:
      value = s ? s->citizens_killed : 0;
      break;
    case 1:
      value = s ? s->fcitizens_killed : 0;
      break;
    case 2:
      value = s ? s->houses_burnt : 0;
      break;
    case 3: {
      // A countdown past its end shows 0:0, never a negative time.
      const int64_t left = std::max<int64_t>(int64_t(limit) - (s ? s->count_time[0] : 0) / 1000, 0);
      // With 125 seconds left this prints 2:5, as the seconds are not padded.
      std::snprintf(out, size_t(size), "%d:%d", int((left % 3600) / 60), int((left % 3600) % 60));
      return;
    }
    case 4:
      value = s ? s->citizens_saved : 0;
      break;
    case 5:
      value = s ? s->gold_crates : 0;
      break;
    default:
      return;
  }
  std::snprintf(out, size_t(size), "%d/%d", int(value), int(limit));
}

void KillInterface::draw_panel(uint8_t type, int32_t limit, int y) const {
  static constexpr const char* ICONS[6] = {"icon", "ficon", "hicon", "ticon", "icon", "gold"};
  const Colour white(255, 255, 255, 255);
  screen_2d.draw_bitmap(428, int16_t(y), LAYER, "panel", table, white, Renderer2D::BLEND_NORMAL, 0, 0, 1);
  // An unknown kind gets the bare plate, which also keeps the ICONS index within 0 to 5.
  if (type > 5) return;
  screen_2d.draw_bitmap(428, int16_t(y), LAYER, ICONS[type], table, white, Renderer2D::BLEND_NORMAL, 0, 0, 1);
  char text[48];
  counter_text(type, limit, text, sizeof text);
  font_celtic_10pt_english.draw_text_centred(500, y + 4, 592, y + 28, LAYER, text, Colour(255, 0, 0, 255));
}

void KillInterface::draw() {
  if (!is_active() || cut_scene_interface.is_active()) return;
  if (shown_1) draw_panel(type_1, limit_1, 8);
  // The second panel sits below the first and moves up to its place when alone.
  if (shown_2) draw_panel(type_2, limit_2, shown_1 ? 51 : 8);
}
