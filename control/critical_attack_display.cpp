/*
 * Carries a critical-attack sequence from its offer to its banner. init collects the usable
 * combos, pick_combo offers one of them, enter_letter compares the inputs with it, and draw shows
 * the letters and banner and ends both by time. They work together through the fields of one
 * global object and measure time in game milliseconds. The combos are record numbers in the
 * animation group the hero has when init runs, so init must come before any offer. The bitmap
 * tables come from a separate init call.
 */
#include "control/critical_attack_display.h"

#include <algorithm>
#include <cstring>

#include "control/char_move_settings.h"
#include "control/hero_actions.h"
#include "control/player_controller.h"
#include "engine3d/colour.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "gui/bmp_res.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/sound_man.h"
#include "units/action_codes.h"
#include "units/anim_res.h"
#include "units/unit.h"
#include "units/unit_constants.h"

CriticalAttackDisplay critical_attack_display;

namespace {

constexpr int LAYER = 10;
// The attack banner's middle glow gets a layer of its own; the other glows share the banner's
// layer.
constexpr int GLOW_2_ATTACK_LAYER = 2;

// The combo code up to its first blank or terminator, at most six characters.
int code_length(const char* combo) {
  // The length is tested before the character is read, so a code that fills all six places needs
  // no terminator. "AB" followed by blanks counts as 2.
  int n = 0;
  while (n < CriticalAttackDisplay::LETTERS && combo[n] != 0 && combo[n] != ' ') ++n;
  return n;
}

// A combo that may be offered: only light and heavy attacks, more than one.
bool offerable(const AnimGroupEntry& e) {
  if (e.jump != 0 || e.action != act::ATTACK) return false;
  const int n = code_length(e.combo);
  if (n == 0 || n == 1) return false;
  for (int i = 0; i < n; ++i)
    if (e.combo[i] == 'C' || e.combo[i] == 'D') return false;
  return true;
}

Texture* take_texture(const char* name) {
  // The mip setting belongs to the shared texture array, so it is put back after the load;
  // otherwise later textures would be loaded with one level too.
  const int32_t mips = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  Texture* t = texture_array.get_texture(name, 1, 0);
  texture_array.set_mip_levels(mips);
  return t;
}

// The size of a table's bitmap, 0 x 0 when it has none of that name.
void bitmap_size(const BmpRes* table, const char* name, int& w, int& h) {
  w = h = 0;
  const BmpEntry* e = table ? table->find(name) : nullptr;
  if (!e) return;
  const Texture* t = texture_array.find(e->texture);
  const int tw = t ? int(t->width) : 0, th = t ? int(t->height) : 0;
  // A corner of -1 stands for the texture's own edge, and corners are inclusive: with a 64 pixel
  // wide texture, -1 and -1 become 0 and 63, a width of 64.
  const int x1 = e->x1 == -1 ? 0 : e->x1, y1 = e->y1 == -1 ? 0 : e->y1;
  const int x2 = e->x2 == -1 ? tw - 1 : e->x2, y2 = e->y2 == -1 ? th - 1 : e->y2;
  w = x2 - x1 + 1;
  h = y2 - y1 + 1;
}

// The bitmap centred on (cx, cy), scaled by `scale`, with the alpha 0..1.
void draw_centred(const BmpRes* table, const char* name, int cx, int cy, float scale, float alpha,
                  int layer) {
  int w = 0, h = 0;
  bitmap_size(table, name, w, h);
  if (w <= 0 || h <= 0) return;
  // Halves are cut to whole pixels and the right edge is inclusive: a width of 101 at scale 1
  // gives a half of 50 and covers cx - 50 to cx + 49.
  const int hw = int(float(w) * scale / 2.0f), hh = int(float(h) * scale / 2.0f);
  const int a = std::clamp(int(alpha * 255.0f), 0, 255);
  screen_2d.draw_bitmap(int16_t(cx - hw), int16_t(cy - hh), layer, name, table, Colour(255, 255, 255, a),
                        Renderer2D::BLEND_NORMAL, 0, 0, 0, -1, -1, -1, -1, 0, int16_t(cx - hw + 2 * hw - 1),
                        int16_t(cy - hh + 2 * hh - 1));
}

// A share of a phase of `length` ms that began `since` ms ago, 0..1; a phase of no length is over.
float share(double since, int32_t length) {
  if (length <= 0) return 1.0f;
  return float(std::min(1.0, since / double(length)));
}

}  // namespace

// Both forms switch the display on again, whatever a script had set. The tables-only form returns
// before it touches the combos.
void CriticalAttackDisplay::init(int tables_only) {
  enabled = 1;
  initialised = 1;
  if (tables_only) {
    critical_table = &critical_interface_res;
    critical_fatal_table = &critical_fatal_interface_res;
    critical_kill_table = &critical_kill_interface_res;
    return;
  }
  combos.clear();
  // Records count from 1. Without a hero or an animation group the list stays empty, and
  // pick_combo then offers nothing.
  if (const Unit* hero = player_controller.hero(); hero && hero->anim_group)
    for (int32_t r = 1; r <= hero->anim_group->record_count(); ++r)
      if (offerable(*(*hero->anim_group)[r])) combos.push_back(int16_t(r));
  letters_shown = 0;
  attack_banner = 0;
}

// Clearing the pointers prevents a second release and lets draw load the textures it needs again.
void CriticalAttackDisplay::deinit() {
  for (Texture** t : {&critical_texture, &critical_fatal_texture, &critical_kill_texture}) {
    if (*t) texture_array.release(*t);
    *t = nullptr;
  }
  combos.clear();
}

void CriticalAttackDisplay::pick_combo() {
  const Unit* hero = player_controller.hero();
  if (!enabled || combos.empty() || !hero || !hero->anim_group) return;
  // Drawn until a flagged record comes up: with none flagged that draw would never end.
  std::vector<int16_t> flagged;
  for (int16_t r : combos)
    if (const AnimGroupEntry* e = (*hero->anim_group)[r]; e && e->is_flagged()) flagged.push_back(r);
  if (flagged.empty()) return;
  offer_time = double(frame_clock.game_ms);
  const AnimGroupEntry* chosen = nullptr;
  // Draws from the full list and throws unflagged records away; the list gathered above only
  // proves that the loop can end.
  while (!chosen) {
    const AnimGroupEntry* e = (*hero->anim_group)[combos[size_t(misc_2.random(int(combos.size())))]];
    if (e && e->is_flagged()) chosen = e;
  }
  // Cleared first, since a shorter combo would otherwise keep letters of the previous one.
  std::memset(letters, 0, sizeof letters);
  letter_count = 0;
  for (int i = 0; i < LETTERS && chosen->combo[i] != 0; ++i) {
    letters[i] = chosen->combo[i];
    // Blanks are copied but not counted: "AAB" padded with blanks gives 3, the length that
    // enter_letter and draw go by.
    if (letters[i] == 'A' || letters[i] == 'B') ++letter_count;
  }
  position = 0;
  ready = 0;
  letters_shown = 1;
  attack_banner = 0;
}

void CriticalAttackDisplay::enter_letter(uint8_t letter, bool restart) {
  if (!enabled) return;
  Unit* hero = player_controller.hero();
  // Done before the test for shown letters, so the next input after a completed sequence also
  // takes the readiness away.
  if (hero) hero->critical_ready = 0;
  if (!letters_shown) return;
  if (restart) position = 0;
  if (position >= letter_count || position >= LETTERS) return;
  // A wrong letter sends the hero back to the start and is not itself taken as a first letter.
  // With "ABB" offered, the inputs A, A, B leave the position at 0, and the next A begins again.
  if (uint8_t(letters[position]) != letter) {
    position = 0;
    return;
  }
  // Everything below runs once, on the last correct letter: hiding the letters here makes later
  // inputs return early.
  if (++position < letter_count) return;
  sound_man.play_sound("CRITATT");
  ready = 1;
  letters_shown = 0;
  attack_banner = 1;
  if (hero) hero->critical_ready = 1;
  banner_time = double(frame_clock.game_ms);
}

void CriticalAttackDisplay::draw() {
  if (!enabled) return;
  if (!critical_texture) critical_texture = take_texture("CRITICAL");
  if (!critical_kill_texture) critical_kill_texture = take_texture("CRITI_K");
  const double now = double(frame_clock.game_ms);
  // The offer lapses once critical_ms has passed since pick_combo; this is checked here, not when
  // a letter is entered.
  if (now >= offer_time + double(CharMoveSettings::critical_ms)) letters_shown = 0;
  const int width = screen_width(), height = screen_height();

  if (letters_shown) {
    for (int i = 0; i < letter_count && i < LETTERS; ++i) {
      const bool entered = i < position;
      const char* name = letters[i] == 'A'   ? (entered ? "LIGHT" : "LIGHTOFF")
                         : letters[i] == 'B' ? (entered ? "HEAVY" : "HEAVYOFF")
                                             : nullptr;
      if (name)
        screen_2d.draw_bitmap(int16_t(45 * i + 18), int16_t(height - 161), LAYER, name, critical_table,
                              Colour(255, 255, 255, 255), Renderer2D::BLEND_NORMAL, 0, 0, 0);
    }
  }

  const bool kill = kill_banner != 0;
  if (!kill && !attack_banner) return;
  // The kill banner takes over from the attack banner.
  if (kill) attack_banner = 0;
  const BmpRes* table = kill ? critical_kill_table : critical_table;
  const char* banner = kill ? "CK" : "CA";
  const char* glows[3] = {kill ? "CKGLOW01" : "GLOW01", kill ? "CKGLOW02" : "GLOW02",
                          kill ? "CKGLOW03" : "GLOW03"};
  // The kill banner sits at the centre and the attack banner 100 pixels above it: at a height of
  // 768 that is 384 and 284.
  const int cx = width / 2, cy = height / 2 - (kill ? 0 : 100);
  const BannerFrame f = banner_frame(now - banner_time);
  if (f.over) {
    kill_banner = 0;
    attack_banner = 0;
    return;
  }
  draw_centred(table, banner, cx, cy, f.scale, f.alpha, LAYER);
  for (int k = 0; k < 2; ++k)
    if (f.glow[k] >= 0)
      draw_centred(table, glows[f.glow[k]], cx, cy, 1.0f, f.glow_alpha[k],
                   !kill && f.glow[k] == 1 ? GLOW_2_ATTACK_LAYER : LAYER);
}

// Zooms in, settles, then passes through three glows. With phases of 200, 100, 100, 100 and 100
// ms: at 100 the scale is 0.55 and the alpha 0.5, at 250 the scale is 1.05, at 450 the first two
// glows stand at 0.5 each, and past 600 it is over. Negative lengths count as zero.
CriticalAttackDisplay::BannerFrame CriticalAttackDisplay::banner_frame(double t) {
  const int32_t f1 = std::max(unit_constants::fade_in1, 0), f2 = std::max(unit_constants::fade_in2, 0);
  const int32_t g1 = std::max(unit_constants::glow_in1, 0), g2 = std::max(unit_constants::glow_in2, 0),
                g3 = std::max(unit_constants::glow_in3, 0);
  BannerFrame f;
  // A phase of no length is skipped, never divided by.
  if (f1 > 0 && t <= f1) {
    const float r = share(t, f1);
    f.scale = r * 1.1f;
    f.alpha = r;
  } else if (f2 > 0 && t <= double(f1) + f2) {
    f.scale = 1.1f - share(t - f1, f2) / 10.0f;
  }
  // Each phase excludes its start and includes its end, so neighbours never overlap and a phase of
  // no length matches no time.
  const double t0 = double(f1) + f2, t1 = t0 + g1, t2 = t1 + g2, t3 = t2 + g3;
  if (t > t0 && t <= t1) {
    f.glow[0] = 0;
    f.glow_alpha[0] = share(t - t0, g1);
  } else if (t > t1 && t <= t2) {
    const float q = share(t - t1, g2);
    f.glow[0] = 0, f.glow_alpha[0] = 1.0f - q;
    f.glow[1] = 1, f.glow_alpha[1] = q;
  } else if (t > t2 && t <= t3) {
    const float q = share(t - t2, g3);
    f.glow[0] = 1, f.glow_alpha[0] = 1.0f - q;
    f.glow[1] = 2, f.glow_alpha[1] = q;
  } else if (t > t3) {
    // There is no fade-out: the third glow reaches full alpha at the end of its phase, and the
    // next frame past that ends the banner.
    f.over = true;
  }
  return f;
}
