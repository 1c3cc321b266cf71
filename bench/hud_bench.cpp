// Processor time of the play HUD's three passes (pictures, nothing, texts) for one frame with eight
// party members, a target and ten objective rows, against a plain loop that replays the same
// Renderer2D::draw_bitmap and Font2D calls (the same image names, positions and texts as the HUD
// makes for this set-up) into the same layers. Both fill the 2D layers only (no device). The
// layers' vertex counts after one frame of each are compared, so the baseline does the same work,
// and allocations during the HUD's frames are counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bench/fake_2d.h"
#include "control/player_controller.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "flow/game.h"
#include "flow/wiring.h"
#include "foundation/mem.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "models/plane.h"
#include "screens/main_game_interface.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

// One benchmark times the HUD's own drawing and the other a hand-written replay of it, both over
// the same HudScene. The scene fills the program's global tables, units and objectives, and
// tear_down has to undo all of it because the next benchmark run sets them up afresh. Before
// timing, BM_HudFrame draws one frame each way and compares the vertices gathered in the 2D
// layers. The replaced operator new adds to this counter only while `counting` is set, which is
// around the HUD's frames alone.
std::atomic<long> allocations{0};
bool counting = false;

}  // namespace

// Replaces the allocator of the whole program; the default array form calls it too, so arrays are
// counted. malloc(0) may answer null, which would look like a failure, hence at least one byte.
// Relaxed order is enough since only the total is read.
void* operator new(size_t n) {
  if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Has to match the malloc above, as does the sized form below.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

// A table of 40 x 30 pictures of one texture, by name.
struct Table {
  // Owns the storage that the BmpRes points into, so a Table must outlive every use of that
  // resource until tear_down detaches it.
  std::vector<BmpEntry> entries;
  void fill(BmpRes& res, const char* texture, const std::vector<std::string>& names) {
    entries.clear();
    int i = 0;
    for (const std::string& n : names) {
      BmpEntry e{};
      std::snprintf(e.name, sizeof e.name, "%s", n.c_str());
      std::snprintf(e.texture, sizeof e.texture, "%s", texture);
      // Twelve pictures a row, in steps of 42 x 32. Entry 13 starts at (42, 32) and ends at (81,
      // 61); the end corner is inclusive, which makes 40 x 30.
      e.x1 = int16_t((i % 12) * 42);
      e.y1 = int16_t((i / 12) * 32);
      e.x2 = int16_t(e.x1 + 39);
      e.y2 = int16_t(e.y1 + 29);
      e.width = 40;
      e.height = 30;
      entries.push_back(e);
      ++i;
    }
    // The pointer is taken after the last push_back, because a growing vector moves its entries.
    res.entries = entries.data();
    res.count = int32_t(entries.size());
    res.loaded = 1;
  }
};

// Adds up the vertices waiting in all layers, which are numbered from 1; a layer without a plane
// counts as nothing.
int32_t layer_vertices() {
  int32_t n = 0;
  for (int layer = 1; layer <= Renderer2D::LAYERS; ++layer)
    if (const Plane* p = screen_2d.layer_plane(layer)) n += p->vertex_count;
  return n;
}

struct HudScene {
  Table maingame, tui;
  std::vector<Texture*> textures;
  Font2D* fonts[4] = {&font_goudy12_bold_black, &font_verdana_12_regular_black_outline,
                      &font_verdana_12_gold_black_outline, &font_goudy12_18_target_unit};
  int32_t enemy = 0;

  // Creates the textures before the fonts and picture tables that name them. Names, points and
  // positions chosen here reappear as literals in plain_frame, so the two have to change together.
  void set_up() {
    display_mode.width = 1024;
    display_mode.height = 768;
    wire_services();
    screen_2d.init();
    for (const char* t : {"MAINGAME", "TUI", "BENCH_FONT"}) textures.push_back(fake_texture(t));
    for (Font2D* f : fonts) make_font(*f, "BENCH_FONT");
    maingame.fill(main_game_interface_res, "MAINGAME",
                  {"PANEL", "BACK", "PHPBAR", "PEPBAR", "PLVLBAR", "ZERA1", "HR_FRAME", "RESUMEOT",
                   "RESUMEDW", "RESUMEOV", "CPTOP", "CHP", "LIGHTBAR", "DARKBAR", "LINE"});
    tui.fill(main_game_tui_interface_res, "TUI", {"SWORD", "SWORDBG", "EHPBAR", "EHPTIP", "SBASE"});
    main_game_interface.build();
    // Eight heroes of nation 1 and an enemy.
    for (int t = 0; t < 9; ++t) {
      UnitType type;
      std::snprintf(type.name, sizeof type.name, "HERO_%d", t);
      std::snprintf(type.short_name, sizeof type.short_name, "%s", t == 0 ? "ZERA" : "");
      std::snprintf(type.display_name, sizeof type.display_name, "Enemy soldier");
      type.hit_points = 100;
      const int16_t id = int16_t(unit_res.add(std::move(type)));
      if (t < 8) hud_hero_types[t] = id;
      Unit& u = *unit_array[unit_array.add(id)];
      u.nation_recno = t < 8 ? 1 : 2;
      u.rank = t < 8 ? 4 : 0;
      // Full points: plain_frame writes them out as 100/100 and 50/50.
      u.hit_point = u.max_hit_point_base = 100;
      u.energy_point = u.max_energy_point_base = 50;
      u.level = 1;
      if (t == 8) enemy = u.recno;
    }
    // Number 1 is the first hero added, which relies on the unit array being empty when set_up
    // starts.
    player_controller.unit_recno = 1;
    main_game_interface.set_player_unit(1);
    main_game_interface.set_target_unit(enemy);
    for (int i = 0; i < 10; ++i) {
      const int n = game.add_end_condition();
      // add_end_condition answers a number counted from 1, while the array and add_objective take
      // an index from 0.
      game.end_conditions[n - 1].set_description("Hold the bridge until the relief column arrives");
      main_game_interface.add_objective(n - 1);
    }
    auto& o = main_game_interface.objectives;
    // The list's state is written directly instead of being reached over several frames, so the
    // first frame already shows the ten rows that plain_frame draws.
    o.list_shown = 1;
    o.list_state = 3;
    o.list_pinned = 1;
  }
  void tear_down() {
    main_game_interface.objectives = {};
    main_game_interface.free();
    // Deletes one condition per call until none is left, so the next set_up begins with an empty
    // list.
    while (game.del_end_condition() > 0) {
    }
    unit_array.clear();
    unit_res.deinit();
    for (int t = 0; t < 8; ++t) hud_hero_types[t] = 0;
    // The entries belong to this scene's Tables and go away with them, so the global resources
    // must not keep pointing there.
    for (BmpRes* r : {&main_game_interface_res, &main_game_tui_interface_res}) {
      r->entries = nullptr;
      r->count = 0;
      r->loaded = 0;
    }
    for (Font2D* f : fonts) f->free();
    screen_2d.deinit();
    for (Texture* t : textures) {
      t->base = nullptr;
      texture_array.release(t);
    }
    textures.clear();
  }
};

// The passes are single bits, 1, 2 and 4, and each goes through all three drawing calls in the
// same order.
void hud_frame() {
  for (uint8_t pass : {uint8_t(1), uint8_t(2), uint8_t(4)}) {
    main_game_interface.draw_back_plate(pass);
    main_game_interface.draw(pass);
    main_game_interface.draw_scenario_text(pass);
  }
}

// The same calls as the HUD makes for the scene, in the same order.
void plain_frame() {
  const Colour white(255, 255, 255, 255);
  const BmpRes* mg = &main_game_interface_res;
  const BmpRes* tui = &main_game_tui_interface_res;
  const uint32_t blend = Renderer2D::BLEND_NORMAL;
  const int H = 768;
  // Without a size all four source values are -1; with one, the source runs from (0, 0) to (sx2,
  // sy2), as for the 94 x 8 part of EHPBAR. A size of 0 still counts as given, so PLVLBAR at 0% is
  // drawn with no width.
  auto plain = [&](const BmpRes* t, const char* name, int x, int y, int16_t sx2 = -1, int16_t sy2 = -1) {
    screen_2d.draw_bitmap(int16_t(x), int16_t(y), 9, name, t, white, blend, 0, 0, 0, sx2 < 0 ? -1 : 0,
                          sy2 < 0 ? -1 : 0, sx2, sy2);
  };
  // Pass 1.
  plain(mg, "BACK", 18, H - 77);
  plain(tui, "SWORD", 0, 104);
  plain(tui, "SWORDBG", 46, 114);
  plain(tui, "EHPBAR", 47, 114, 94, 8);
  plain(tui, "EHPTIP", 47 + 94, 114);
  plain(mg, "PANEL", 0, H - 108);
  plain(mg, "ZERA1", 15, H - 108);
  plain(mg, "PHPBAR", 141, H - 58, 40, 30);
  plain(mg, "PEPBAR", 141, H - 42, 40, 30);
  plain(mg, "PLVLBAR", 141, H - 20, 0, 30);
  // Eight cards 92 pixels apart, from x = 293 to x = 937. The first has neither HR_FRAME nor
  // RESUMEOT.
  for (int k = 0; k < 8; ++k) {
    const int x = 69 + 92 * k + 224;
    if (k != 0) {
      screen_2d.draw_bitmap(int16_t(x), int16_t(H - 90), 9, "HR_FRAME", mg, white, blend, 0, 2, 0);
      screen_2d.draw_bitmap(int16_t(x), int16_t(H - 90), 9, "RESUMEOT", mg, white, blend, 0, 2, 0);
    }
    screen_2d.draw_bitmap(int16_t(x), int16_t(H - 100), 9, "CPTOP", mg, white, blend, 0, 2, 0);
    screen_2d.draw_bitmap(int16_t(x + 14), int16_t(H - 29), 9, "CHP", mg, white, blend, 0, 2, 0, 0, 0, 40,
                          30);
  }
  for (int r = 0; r < 10; ++r) {
    screen_2d.draw_bitmap(0, int16_t(148 + 20 * r), 9, (r & 1) ? "DARKBAR" : "LIGHTBAR", mg, white, blend, 0,
                          2, 1);
    font_goudy12_bold_black.draw_text(5, 151 + 20 * r, 9, "Hold the bridge until the relief column arrives",
                                      white, -1, 0, 1, 2, 1);
  }
  // Pass 4.
  font_goudy12_18_target_unit.draw_text(8, 130, 9, "Enemy soldier (1)", white, -1, 0, 0, 0, 0);
  font_verdana_12_regular_black_outline.draw_text_right(242, H - 61, 9, "100/100", white, 0, 0, 0, 0);
  font_verdana_12_regular_black_outline.draw_text_right(242, H - 23, 9, "0%", white, 0, 0, 0, 0);
  font_verdana_12_regular_black_outline.draw_text_right(242, H - 45, 9, "50/50", white, 0, 0, 0, 0);
  font_verdana_12_regular_black_outline.draw_text_centred(104, H - 24, 123, H - 13, 9, "0", white, 0, 0, 0,
                                                          0);
  font_verdana_12_gold_black_outline.draw_text_centred(105, H - 56, 123, H - 45, 9, "1", white, 0, 0, 0, 0);
}

// The first hud_frame, drawn for the comparison, also gets one-time allocations out of the way
// before counting begins. The layers are cleared before each sample so that it holds exactly one
// frame.
void BM_HudFrame(benchmark::State& state) {
  HudScene scene;
  scene.set_up();
  screen_2d.clear_layers();
  hud_frame();
  const int32_t hud_vertices = layer_vertices();
  screen_2d.clear_layers();
  plain_frame();
  const int32_t plain_vertices = layer_vertices();
  screen_2d.clear_layers();
  // Two empty frames would also be equal, so zero vertices is an error as well. There is no return
  // here: the skipped state keeps the loop from running, and tear_down still restores the globals.
  if (hud_vertices != plain_vertices || hud_vertices == 0)
    state.SkipWithError(("the plain loop draws other work: " + std::to_string(hud_vertices) + " against " +
                         std::to_string(plain_vertices) + " vertices")
                            .c_str());
  // The library may call this function several times with different iteration counts, so each call
  // starts from zero.
  allocations = 0;
  for (auto _ : state) {
    counting = true;
    hud_frame();
    counting = false;
    // Clearing is timed on both sides but lies outside the counted stretch, so its allocations are
    // not put down to the HUD.
    screen_2d.clear_layers();
  }
  // The total over all iterations, not per frame, whereas the vertex count below is that of a
  // single frame.
  state.counters["allocations"] = double(allocations.load());
  state.counters["vertices"] = double(hud_vertices);
  scene.tear_down();
}
BENCHMARK(BM_HudFrame)->Unit(benchmark::kMicrosecond);

// The baseline sets up the full scene too, since plain_frame needs its fonts, textures and picture
// tables.
void BM_HudPlainReplay(benchmark::State& state) {
  HudScene scene;
  scene.set_up();
  for (auto _ : state) {
    plain_frame();
    screen_2d.clear_layers();
  }
  scene.tear_down();
}
BENCHMARK(BM_HudPlainReplay)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
