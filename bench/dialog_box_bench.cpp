// Processor time of one frame of the dialog boxes showing a question with four answers (the layout
// call, which keeps the last frame's layout, then the drawing pass with one answer under the mouse), against
// a plain loop that measures and draws the same texts with Font2D and the same portrait pictures into the
// same layers. Both fill the 2D layers only (no device); the layers' vertex counts after one frame of each
// are compared, so the baseline does the same work.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/fake_2d.h"
#include "control/cut_scene_interface.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "flow/wiring.h"
#include "foundation/frame_clock.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "models/plane.h"
#include "script/dialog_box_manager.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

const char* const QUESTION =
    "Do we strike the gate now, while the garrison sleeps, or scout the village first?";
const char* const ANSWERS[4] = {"Strike the gate now.", "Scout the village first.",
                                "Wait for the ram to come up the valley road.", "Ride back to the camp."};

// Layers are numbered from 1, and a layer may have no plane, which then adds nothing to the sum.
// The benchmark compares this total for one frame of each kind.
int32_t layer_vertices() {
  int32_t n = 0;
  for (int layer = 1; layer <= Renderer2D::LAYERS; ++layer)
    if (const Plane* p = screen_2d.layer_plane(layer)) n += p->vertex_count;
  return n;
}

// The scene fills global objects (the screen, the font, the unit tables, the dialog manager), so
// only one may be set up at a time, and each set_up needs its tear_down before the next. The
// library may call a benchmark function several times while it looks for an iteration count, so
// the pair must be repeatable.
struct DialogScene {
  // message_interface_res points straight into this vector's storage, so nothing may be added to
  // it once that pointer is taken.
  std::vector<BmpEntry> entries;
  std::vector<Texture*> textures;
  int question = 0;

  void set_up() {
    display_mode.width = 1024;
    display_mode.height = 768;
    wire_services();
    screen_2d.init();
    for (const char* t : {"PORTRAITS", "BENCH_FONT"}) textures.push_back(fake_texture(t));
    make_font(font_goudy14_22_white, "BENCH_FONT");
    int i = 0;
    for (const char* name : {"ICON_1", "ICON_2", "KESTRIN"}) {
      BmpEntry e{};
      std::snprintf(e.name, sizeof e.name, "%s", name);
      std::snprintf(e.texture, sizeof e.texture, "PORTRAITS");
      // The pictures lie side by side with inclusive corners: x1 is 0, 64 and 128, x2 is 63, 127
      // and 191, which makes each 64 wide.
      e.x1 = int16_t(64 * i++);
      e.y1 = 0;
      e.x2 = int16_t(e.x1 + 63);
      e.y2 = 63;
      e.width = e.height = 64;
      entries.push_back(e);
    }
    message_interface_res.entries = entries.data();
    message_interface_res.count = int32_t(entries.size());
    message_interface_res.loaded = 1;
    UnitType type;
    std::snprintf(type.name, sizeof type.name, "BELMOR");
    type.hit_points = 100;
    const int32_t brul = unit_array.add(int16_t(unit_res.add(std::move(type))));
    unit_array[brul]->name = "Belmor";
    cut_scene_interface.active = 1;
    cut_scene_interface.state = CutSceneInterface::RUNNING;
    cut_scene_interface.fade = 255.0f;
    dialog_box_manager.init();
    // The returned number ties the four answers to their question, so the question has to be added
    // first.
    question = dialog_box_manager.add(brul, QUESTION, 0, 5, nullptr, 0, -1, -1, -1, -1);
    for (const char* a : ANSWERS) dialog_box_manager.add_choice_box(question, a, 1, -1, -1, -1, -1);
    frame_clock.elapsed_ms = 16;
    // Every answer shown; the mouse over the second.
    dialog_box_manager.update(7);
    // The answer's place is read only after the update above. Index 1 is the second answer, and
    // the mouse goes 10 right and 5 down from its corner.
    const DialogBox& second = *dialog_box_manager.get_box(question)->answers[1];
    mouse.x = dialog_box_manager.left + second.left + 10;
    mouse.y = dialog_box_manager.top + second.top + 5;
    // The update has already drawn into the layers; without this the first counted frame would
    // include those vertices.
    screen_2d.clear_layers();
  }
  void tear_down() {
    dialog_box_manager.deinit();
    cut_scene_interface.active = 0;
    cut_scene_interface.state = CutSceneInterface::NONE;
    unit_array.clear();
    unit_res.deinit();
    // The pointer goes back to null here because the entries it refers to die with the scene.
    message_interface_res.entries = nullptr;
    message_interface_res.count = 0;
    message_interface_res.loaded = 0;
    font_goudy14_22_white.free();
    screen_2d.deinit();
    for (Texture* t : textures) {
      // The base is the address of a plain int cast to a texture pointer, so it is cleared before
      // release could treat it as a device texture.
      t->base = nullptr;
      texture_array.release(t);
    }
    textures.clear();
  }
};

void dialog_frame() {
  dialog_box_manager.layout();
  dialog_box_manager.update(7);
}

// The same texts measured at the same widths and drawn at the same places, with the same pictures.
void plain_frame() {
  Font2D& f = font_goudy14_22_white;
  const Colour white(255, 255, 255, 255);
  const DialogBoxManager& m = dialog_box_manager;
  // The function gets no scene, so box 1 has to be the question that set_up added.
  const DialogBox& q = *m.get_box(1);
  std::vector<const DialogBox*> boxes = {&q};
  for (const auto& a : q.answers) boxes.push_back(a.get());
  // There is room for one question and four answers; a fifth answer would write past the end.
  int heights[5] = {};
  for (size_t i = 0; i < boxes.size(); ++i) {
    int lines = 0;
    f.measure_wrapped(0, 0, boxes[i]->width - 1, 32767, boxes[i]->text.c_str(), 0, 1, &lines, nullptr);
    heights[i] = f.text_height(lines);
  }
  for (const char* name : {"ICON_1", "ICON_2", "KESTRIN"})
    screen_2d.draw_bitmap(28, 689, 5, name, &message_interface_res, white, Renderer2D::BLEND_NORMAL, 0, 0, 1);
  auto draw = [&](const DialogBox& b, int height) {
    // Box places are relative to the manager's corner, and the far corner is inclusive: a box at
    // x1 = 100 with width 200 ends at 299.
    const int x1 = m.left + b.left, y1 = m.top + b.top;
    f.draw_wrapped(x1, y1, x1 + b.width - 1, y1 + height - 1, 5, b.text.c_str(), white, 0, 1, 1, 1, 2, 0,
                   1.0f, 1.0f, 1, -1);
  };
  for (size_t i = 0; i < boxes.size(); ++i) draw(*boxes[i], heights[i]);
  // Entry 0 is the question, so entry 2 is the second answer, the one under the mouse. It is drawn
  // a second time, and its vertices count twice in the comparison.
  draw(*boxes[2], heights[2]);
}

void BM_DialogQuestionFrame(benchmark::State& state) {
  DialogScene scene;
  scene.set_up();
  dialog_frame();
  const int32_t dialog_vertices = layer_vertices();
  screen_2d.clear_layers();
  plain_frame();
  const int32_t plain_vertices = layer_vertices();
  screen_2d.clear_layers();
  // Two empty frames would also compare equal, so a count of zero is refused as well. After
  // SkipWithError the timed loop does not run, but tear_down still does.
  if (dialog_vertices != plain_vertices || dialog_vertices == 0)
    state.SkipWithError(("the plain loop draws other work: " + std::to_string(dialog_vertices) + " against " +
                         std::to_string(plain_vertices) + " vertices")
                            .c_str());
  for (auto _ : state) {
    dialog_frame();
    // Clearing is timed in both benchmarks, so it weighs on both alike, and it keeps vertices from
    // piling up from one pass to the next.
    screen_2d.clear_layers();
  }
  state.counters["vertices"] = double(dialog_vertices);
  scene.tear_down();
}
BENCHMARK(BM_DialogQuestionFrame)->Unit(benchmark::kMicrosecond);

// The full scene is set up here too, because plain_frame takes the texts, widths and places from
// the dialog manager's boxes.
void BM_DialogPlainFont2D(benchmark::State& state) {
  DialogScene scene;
  scene.set_up();
  for (auto _ : state) {
    plain_frame();
    screen_2d.clear_layers();
  }
  scene.tear_down();
}
BENCHMARK(BM_DialogPlainFont2D)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
