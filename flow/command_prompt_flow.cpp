// The command prompt in the running program: "~" opens it once unlocked, it takes the frame's key
// while open (the game is paused meanwhile), and the display pass draws it over everything. Its
// command words reach the game's gold; units and the minimap come with their subsystems, so the
// words that need them find no unit yet.
#include <algorithm>
#include <string>

#include "engine3d/colour.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "game/command_prompt.h"
#include "gui/font_2d.h"
#include "gui/renderer_2d.h"

namespace {

constexpr int LAYER = 9;
constexpr int BACKDROP_ALPHA = 90;

class GameCheatTargets final : public CheatTargets {
 public:
  int32_t& gold() override { return game.gold; }
  int hero() override { return 0; }
  int unit_by_name(const char*) override { return 0; }
  int32_t max_hit_points(int) override { return 0; }
  int32_t max_energy(int) override { return 0; }
  int32_t stat(int, Stat) override { return 0; }
  void set_stat(int, Stat, int32_t) override {}
  int32_t hit_points_per_strength() override { return 0; }
  int32_t hit_points_per_defense() override { return 0; }
  void set_invulnerable(int, int32_t) override {}
  bool set_nation_invulnerable(const char*, int32_t) override { return false; }
  void set_level(int, int) override {}
  void set_fog_of_war(bool on) override { fog = on; }
  bool fog_of_war() override { return fog; }

  bool fog = true;
};

GameCheatTargets cheat_targets;

}  // namespace

int Game::command_prompt_input(int key) {
  CommandPrompt& p = command_prompt;
  if (!p.is_active()) {
    if (key != CommandPrompt::KEY_OPEN || !p.unlocked) return 0;
    p.open();
    p.saved_speed = sys.game_speed;
    sys.set_game_speed(0.0f);
    return 1;
  }
  p.input(key, cheat_targets);
  if (!p.is_active()) sys.set_game_speed(p.saved_speed);
  return 1;
}

void Game::draw_command_prompt() {
  const CommandPrompt& p = command_prompt;
  if (!p.is_active()) return;
  screen_2d.draw_quad(p.left, p.top, p.right, p.bottom, LAYER, Colour(0, 0, 0, BACKDROP_ALPHA), nullptr,
                      Renderer2D::BLEND_NORMAL, 0, 0, 0);
  if (!p.font) return;
  const int shown = std::min(p.line_count - 1, p.history_count);
  int y = p.top + 5;
  const Colour white(255, 255, 255, 255);
  for (int i = p.history_count - shown; i < p.history_count; ++i, y += CommandPrompt::LINE_HEIGHT)
    p.font->draw_text(p.left + 10, y, LAYER, (std::string("> ") + p.history[i]).c_str(), white);
  p.font->draw_text(p.left + 10, y, LAYER, (std::string("> ") + p.input_text).c_str(), white);
}
