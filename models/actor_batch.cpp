/*
 * Collects actors that share a definition and draws them in runs from batch planes kept on that
 * definition. The scene side enters through add_to_scene, which finds or takes a pooled list and
 * offers the actor to add. There the actor's matrix or bone Frames go into a slot of its level of
 * detail and the definition is linked to the list. A level is drawn as soon as its slots are full,
 * and the rest when the scene flushes the list. Slots, counts and list links live in the ActorDef,
 * so a definition sits on one list at a time.
 */
#include "models/actor_batch.h"

#include <memory>
#include <vector>

#include "engine3d/frame.h"
#include "engine3d/scene_actor.h"
#include "foundation/mem.h"
#include "models/actor.h"
#include "models/model.h"
#include "models/plane.h"

namespace {

// The main plane decides for the whole model. A skinned model whose main plane is missing or has
// another vertex format falls to software_skinned instead.
bool hardware_skinned(const ActorDef& def) {
  return def.model && def.model->skinned == 1 && def.model->plane && def.model->plane->vertex_format == 7;
}

bool software_skinned(const ActorDef& def) {
  return def.model && def.model->skinned == 1 && !hardware_skinned(def);
}

// Vertex format and Frame count come from the main plane even for a lower level, while the
// geometry and strips come from lod_plane. The caller owns the result.
Plane* make_batch_plane(const Plane& main, const Plane& lod_plane) {
  auto* batch = new Plane(main.vertex_format, 0);
  batch->init(0, 0, 0, main.frame_count);
  batch->append_copy(lod_plane, 1, 0);
  batch->copy_strips(lod_plane);
  batch->mark_changed(Plane::CHANGE_ALL);
  batch->group_by_material(1);
  return batch;
}

// A null neighbour means this definition is an end of the list, so the list's own pointer moves
// instead. Doing nothing for an unlisted definition lets add call it without a test.
void unlink(ActorDef& def) {
  ActorBatchList* list = def.batch_list;
  if (!list) return;
  if (def.older)
    def.older->newer = def.newer;
  else
    list->oldest = def.newer;
  if (def.newer)
    def.newer->older = def.older;
  else
    list->newest = def.older;
  def.batch_list = nullptr;
  def.newer = def.older = nullptr;
}

}  // namespace

void ActorBatch::init(ActorDef& def) {
  if (def.batch_initialised) return;
  // Set before the work, so a definition that gets no batch planes is not tried again on each add.
  // Loading a model clears the flag.
  def.batch_initialised = 1;
  for (int i = 0; i < ActorDef::LODS; ++i) {
    def.batch_capacity[i] = 0;
    def.copy_count[i] = 0;
    delete def.batch_planes[i];
    def.batch_planes[i] = nullptr;
  }
  const Plane* main = def.model ? def.model->plane : nullptr;
  if (!main || software_skinned(def)) return;
  const bool hw = hardware_skinned(def);
  for (int i = 0; i < ActorDef::LODS; ++i) {
    const Plane* lod_plane = i == 0 ? main : main->get_lod_plane(i, 0);
    // A level skipped here keeps capacity 0, which makes add answer 0 and leaves that level to the
    // caller.
    if (!lod_plane || (!hw && lod_plane->vertex_format == 7)) continue;
    def.batch_planes[i] = make_batch_plane(*main, *lod_plane);
    def.batch_capacity[i] = ActorDef::BATCH_COPIES;
  }
  // One block serves all levels: 5 x 16 = 80 matrices. Hardware-skinned copies bind Frames and
  // need none.
  if (!hw && !def.copy_matrices)
    def.copy_matrices = static_cast<D3DMATRIX*>(
        mem.get(sizeof(D3DMATRIX) * ActorDef::LODS * ActorDef::BATCH_COPIES, "actordeg", __LINE__));
}

// Pass 1 gathers up to the level's capacity. Other passes have a limit of 1, so add draws each
// copy at once.
int ActorBatch::limit(const ActorDef& def, int lod, int pass) {
  return pass == 1 ? def.batch_capacity[lod] : 1;
}

int ActorBatch::add(ActorDef& def, Actor& actor, Camera& camera, int pass, ActorBatchList& list) {
  Plane* instance = actor.plane;
  if (!instance || !def.model) return 0;
  // A two-matrix blend mesh follows its own second Frame, and a tinted one its own colour: they draw
  // alone.
  if (actor.see_through || software_skinned(def) || instance->changed || actor.fade_rate != 0.0f ||
      actor.morph_count > 0 || instance->vertex_format == 8 || instance->get_tint_enabled())
    return 0;
  if (!def.batch_initialised) init(def);
  int lod = instance->select_lod(camera);
  Plane* lod_plane = instance;
  if (lod) {
    Plane* child = instance->get_lod_plane(lod, 1);
    if (child) {
      lod_plane = child;
      // The child may stand for another level than the one asked for, and the slots must match the
      // plane really used.
      lod = child->lod_index;
    } else {
      lod = 0;
    }
  }
  if (lod < 0 || lod >= ActorDef::LODS || !def.batch_planes[lod] || def.batch_capacity[lod] == 0) return 0;
  const bool hw = hardware_skinned(def);
  if (!hw && !instance->uses_state(pass)) return 1;
  const int most = limit(def, lod, pass);
  // Makes room first, so that k stays inside the 16 slots of the level.
  if (def.copy_count[lod] >= most) flush(def, camera, pass, lod);
  const int k = def.copy_count[lod];
  if (hw) {
    if (pass == 1 && actor.animation) {
      Plane* posed = nullptr;
      actor.update_pose(camera, pass, &posed, nullptr);
      if (posed) lod_plane = posed;
    }
    // Only the pointer is kept, so these Frames must stay alive and posed until the flush. The
    // static branch copies its matrix instead.
    def.copy_frames[lod][k] = lod_plane->get_frames();
  } else {
    // Level 2, copy 3 uses entry 2 x 16 + 3 = 35.
    D3DMATRIX& m = def.copy_matrices[lod * ActorDef::BATCH_COPIES + k];
    Frame* first = lod_plane->get_frame(0);
    if (lod_plane->in_world_space || !first)
      matrix_identity(m);
    else
      m = *first->get_world_matrix();
  }
  def.copy_actors[lod][k] = &actor;
  ++def.copy_count[lod];
  // A definition still linked to another list moves to the newest end of this one; one already
  // here keeps its place.
  if (def.batch_list != &list) {
    unlink(def);
    def.batch_list = &list;
    def.older = list.newest;
    def.newer = nullptr;
    if (list.newest)
      list.newest->newer = &def;
    else
      list.oldest = &def;
    list.newest = &def;
  }
  if (def.copy_count[lod] >= most) flush(def, camera, pass, lod);
  return 1;
}

void ActorBatch::flush(ActorDef& def, Camera& camera, int pass, int lod) {
  const bool hw = hardware_skinned(def);
  for (int i = 0; i < ActorDef::LODS; ++i) {
    Plane* batch = def.batch_planes[i];
    if (!batch || (lod != -1 && lod != i)) continue;
    const int c = def.copy_count[i];
    if (c == 0) continue;
    // Skinned copies lend their Frames to the batch plane, so its own pointer is put back after
    // the run.
    Frame* own_frames = batch->frames;
    batch->queue_class = 4;
    for (int k = 0; k < c; ++k) {
      batch->set_owner(def.copy_actors[i][k]);
      if (hw) {
        batch->frames = def.copy_frames[i][k];
        batch->in_world_space = 1;
      } else if (Frame* f = batch->get_frame(0)) {
        f->local = def.copy_matrices[i * ActorDef::BATCH_COPIES + k];
        f->invalidate();
      }
      // With a single material only the first copy needs the full render, and the others go
      // through draw_batch. With several materials each copy is rendered in full.
      if (k == 0 || batch->material_count > 1)
        batch->render(camera, pass, 0);
      else
        batch->draw_batch(camera, pass, 0);
    }
    batch->queue_class = 0;
    batch->set_owner(nullptr);
    if (hw) batch->frames = own_frames;
    def.copy_count[i] = 0;
    for (int k = 0; k < c; ++k) def.copy_actors[i][k] = nullptr;
  }
  // flush_list relies on this unlinking: its loop ends when the last definition leaves the list.
  // Flushing a single level keeps the definition linked.
  if (lod == -1) unlink(def);
}

void ActorBatch::flush_list(ActorBatchList& list, Camera& camera, int pass) {
  while (list.oldest) flush(*list.oldest, camera, pass, -1);
}

// ---- the scene's side --------------------------------------------------------------------------

namespace {

// One pass's list of definitions among the scene's batches. Lists are pooled: a reflection drawn
// inside a pass starts a list of its own.
class SceneActorBatches : public SceneBatch {
 public:
  void flush(Camera& camera, int type, int) override {
    ActorBatch::flush_list(list, camera, type);
    // Hands the object back to the pool for a later add_to_scene.
    in_use = false;
  }
  ActorBatchList list;
  bool in_use = false;
};

// The unique_ptr keeps each object's address fixed while the vector grows, which matters because
// definitions hold pointers to the lists inside.
std::vector<std::unique_ptr<SceneActorBatches>>& pool() {
  static std::vector<std::unique_ptr<SceneActorBatches>> p;
  return p;
}

}  // namespace

namespace actor_batch {

bool add_to_scene(Actor& actor, Camera& camera, int pass, SceneBatch** batches) {
  if (!actor.definition || !batches) return false;
  SceneActorBatches* mine = nullptr;
  // One chain needs a single object of this type, so an existing one is reused before the pool is
  // searched.
  for (SceneBatch* b = *batches; b && !mine; b = b->next_batch) mine = dynamic_cast<SceneActorBatches*>(b);
  if (!mine) {
    for (auto& p : pool())
      if (!p->in_use) {
        mine = p.get();
        break;
      }
    if (!mine) mine = pool().emplace_back(std::make_unique<SceneActorBatches>()).get();
    mine->in_use = true;
    mine->list = ActorBatchList{};
    mine->next_batch = *batches;
    *batches = mine;
  }
  return ActorBatch::add(*actor.definition, actor, camera, pass, mine->list) != 0;
}

}  // namespace actor_batch
