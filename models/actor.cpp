/*
 * Gives a shared model its own movable, animated instance and feeds it to the scene. init builds
 * the instance mesh under a transform node and deinit takes it down again; placement calls change
 * the node and then tell the owner. set_action records an action, captures the pose to blend from
 * and starts the effects, while the drawing calls go through update_pose, which picks a detail
 * level and evaluates the pose when the time or the level has changed. Shadows use a separate mesh
 * with its own time stamp. The scene reaches the meshes through small adapters, in which a null
 * target stands for the instance mesh.
 */
#include "models/actor.h"

#include <strings.h>

#include <cstring>

#include "engine3d/camera.h"
#include "engine3d/frame.h"
#include "engine3d/scene_sector.h"
#include "foundation/frame_clock.h"
#include "foundation/mem.h"
#include "foundation/v3d_lib.h"
#include "models/actor_batch.h"
#include "models/actor_def.h"
#include "models/anim_def.h"
#include "models/model.h"
#include "models/models_imports.h"
#include "models/morph.h"
#include "models/plane.h"
#include "models/skin.h"

namespace {

constexpr uint32_t FADE_STAGE_MODE = 0x20010;
constexpr int32_t STATE_D_BLENDED = 1 << 8;
// Covers bits 8 to 11, the lowest of which is STATE_D_BLENDED.
constexpr int32_t STATE_D_SEE_THROUGH_MASK = 0xF << 8;
// How long the effect of an event in a one-shot action runs after it starts.
constexpr uint32_t ONE_SHOT_EFFECT_MS = 5000;

Model* model_of(const ActorDef* d) {
  return d && d->model ? d->model : nullptr;
}

}  // namespace

Actor::Actor() {
  scale = 1.0f;
  enabled = 1;
  shadow = 0;
}

Actor::~Actor() {
  // deinit clears all three, so an actor its owner has already taken down is not taken down twice.
  if (plane || owns_frame_ || morphs) deinit();
}

// ---- life --------------------------------------------------------------------------------------

void Actor::init() {
  // A frame supplied before init is kept and stays the supplier's; only one made here is deleted
  // by deinit.
  if (!frame) {
    frame = new Frame(this, [](void*) {});
    owns_frame_ = true;
    matrix_identity(frame->local);
    frame->invalidate();
  }
  Model* model = model_of(definition);
  delete plane;
  plane = nullptr;
  int32_t frame_total = 0;
  if (model && model->plane) {
    plane = new Plane(model->plane->vertex_format, model->plane->buffer_mode);
    plane->copy_instance(*model->plane, 1);
    plane->queue_class = 4;
    plane->set_owner(this);
    plane->changed = 0;
    frame_total = plane->frame_count;
    // Frames without a parent are the roots of the instance. Hanging them from the actor's frame
    // makes the whole skeleton follow when the actor moves.
    for (int32_t i = 0; i < frame_total; ++i)
      if (!plane->frames[i].parent) plane->frames[i].set_parent(frame);
  }
  mesh = &scene_mesh_;
  delete[] blend_keys;
  blend_keys = frame_total > 0 ? new AnimKey[size_t(frame_total)]() : nullptr;
  blending = 0;
  // The cache owner and the cursors go into evaluate_pose together, so replacing the cursors also
  // resets the owner.
  key_cache_owner = nullptr;
  delete[] key_cursors;
  key_cursors =
      model && model->skinned == 1 && frame_total > 0 ? new int32_t[size_t(frame_total)]() : nullptr;
  if (key_cursors)
    for (int32_t i = 0; i < frame_total; ++i) key_cursors[i] = -1;
  // These resets overwrite whatever was set before init, so a different scale, shadow flag or fade
  // alpha has to be set afterwards.
  action = 1;
  action_start = frame_clock.game_ms;
  scale = 1.0f;
  fade_alpha = 255;
  shadow = 1;
  see_through = 0;
}

void Actor::deinit() {
  if (sector) sector->remove_actor(this);
  key_cache_owner = nullptr;
  delete[] key_cursors;
  key_cursors = nullptr;
  blending = 0;
  delete[] blend_keys;
  blend_keys = nullptr;
  // The looping effect is removed while the mesh and the frame still exist, since it may have been
  // started on one of the mesh's bones.
  if (looping_effect) models_imports.effect_delete(looping_effect, this);
  looping_effect = 0;
  // The mesh goes before the frame that its root frames were parented to.
  delete plane;
  plane = nullptr;
  last_plane = nullptr;
  if (owns_frame_) delete frame;
  owns_frame_ = false;
  frame = nullptr;
  mesh = nullptr;
  // The body goes with its actor; a refused body (-2) was never made.
  if (collision > 0) models_imports.remove_collision(collision);
  collision = 0;
  if (kind != KIND_EFFECT) models_imports.effect_delete_attached(this);
  if (attachment_mode >= ATTACH_SPRITE && attachment_mode <= ATTACH_OWNED_DEFINITION) {
    // The definition is the actor's own in these modes, and so is a sprite (its plane is kept).
    delete definition;
    definition = nullptr;
    if (attachment_mode == ATTACH_SPRITE && attachment) {
      SceneSprite* sprite = static_cast<SceneSprite*>(attachment);
      sprite->destroy(1);
      delete sprite;
    }
    // An emitter's position is not freed here; the actor only drops its pointer to it.
    attachment = nullptr;
  }
  free_morphs();
}

// ---- placement ---------------------------------------------------------------------------------

void Actor::owner_moved(const D3DVECTOR& at, bool) {
  // A unit keeps the position of its body and follows it through the scenes; an item re-links
  // itself where its actor now stands; a projectile's item follows its flight.
  if (kind == KIND_UNIT && owner) models_imports.unit_moved(owner, at);
  if (kind >= KIND_PROJECTILE_FIRST && kind <= KIND_PROJECTILE_LAST && owner)
    models_imports.projectile_moved(owner, at);
  if ((kind == KIND_ITEM || kind == KIND_ITEM_CLASS_6) && owner) models_imports.item_moved(owner);
}

// Replaces only the translation and leaves the rotation alone. The frame must hold the new
// position before owner_moved runs, because item_moved is handed no position.
void Actor::set_position(const D3DVECTOR& at) {
  if (!frame) return;
  matrix_set_position(frame->local, at);
  frame->invalidate();
  owner_moved(at, false);
}

void Actor::set_position_xyz(float x, float y, float z) {
  if (!frame) return;
  const D3DVECTOR at{x, y, z};
  matrix_set_position(frame->local, at);
  frame->invalidate();
  owner_moved(at, true);
}

// Reads the translation row of the local matrix, so the answer is relative to the parent when the
// frame has one.
void Actor::get_position(D3DVECTOR& out) const {
  out = frame ? D3DVECTOR{frame->local.m[3][0], frame->local.m[3][1], frame->local.m[3][2]}
              : D3DVECTOR{0, 0, 0};
}

// The heading, pitch and roll fields are not updated, so the next angle setter replaces this
// rotation with one built from the stored angles.
void Actor::set_rotation(const D3DMATRIX& m) {
  if (!frame) return;
  matrix_copy_rotation(frame->local, m);
  frame->invalidate();
}

void Actor::get_rotation(D3DMATRIX& out) const {
  if (!frame) {
    matrix_identity(out);
    return;
  }
  out = frame->local;
  // Only the translation is cleared; a scale that apply_angles has put into the matrix stays in
  // the result.
  out.m[3][0] = out.m[3][1] = out.m[3][2] = 0.0f;
}

// Rebuilds the rotation from all three angles and multiplies the scale into it. A change to the
// scale field therefore reaches the matrix only at the next call of an angle setter.
void Actor::apply_angles() {
  if (!frame) return;
  D3DMATRIX r;
  matrix_rotation_angles(r, heading, pitch, roll);
  if (scale != 1.0f)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] *= scale;
  matrix_copy_rotation(frame->local, r);
  frame->invalidate();
}

void Actor::set_heading(float h) {
  heading = h;
  apply_angles();
}
void Actor::set_pitch(float p) {
  pitch = p;
  apply_angles();
}
void Actor::set_roll(float r) {
  roll = r;
  apply_angles();
}
void Actor::set_angles(float h, float p, float r) {
  heading = h;
  pitch = p;
  roll = r;
  apply_angles();
}

void Actor::get_world_matrix(D3DMATRIX& out) const {
  if (!frame) {
    matrix_identity(out);
    return;
  }
  // Without a parent the local matrix already is the world matrix.
  out = frame->parent ? *frame->get_world_matrix() : frame->local;
}

Sphere& Actor::get_sphere(Sphere& out, bool world) const {
  const Model* model = model_of(definition);
  out = model ? model->sphere : Sphere{};
  if (!world) return out;
  // The cases below write out.centre from the model's own values, so those are kept apart in a
  // copy.
  const Sphere local = out;
  switch (attachment_mode) {
    case ATTACH_SPRITE:
      if (attachment)
        out.centre = local.centre + static_cast<const SceneSprite*>(attachment)->world_position();
      break;
    case ATTACH_EMITTER:
      if (attachment) out.centre = local.centre + *static_cast<const D3DVECTOR*>(attachment);
      break;
    case ATTACH_OWNED_DEFINITION:
      break;
    default:
      // The centre goes through the full matrix, including any rotation and scale in it, while a
      // sprite or an emitter only shifts it.
      if (frame)
        point_transform(out.centre, local.centre, frame->parent ? *frame->get_world_matrix() : frame->local);
      break;
  }
  // The radius takes its scale from the field and not from the matrix: radius 2 at scale 1.5 gives
  // 3.
  out.radius = local.radius * scale;
  return out;
}

Sphere Actor::get_sphere(bool world) {
  Sphere s;
  return get_sphere(s, world);
}

// ---- actions -----------------------------------------------------------------------------------

uint32_t Actor::now() const {
  return kind == KIND_PREVIEW ? frame_clock.real_ms : frame_clock.game_ms;
}

// start_ms must come from the clock that now() reads, as posing subtracts it from now(). A null
// animation stops further posing but leaves the other action fields as they were.
void Actor::set_action(AnimDef* anim, const char* action_id, uint32_t start_ms, int loop_flag, int blend,
                       float blend_ms) {
  animation = anim;
  if (!anim) return;
  int16_t a = 1, sub = 0;
  anim->resolve_action(a, sub, action_id, kind, this);
  action = a;
  sub_definition = sub;
  action_start = start_ms;
  loop = loop_flag;
  // Only a pose the Frames really hold is blended from: an instance's Frames start as identity
  // matrices, and captured before the first pose they would fold the skeleton onto the model's
  // origin, the figure growing out of its feet over the blend.
  if (blend && blend_keys && plane && pose_count > 0) {
    // The matrices are copied before any pose of the new action overwrites them, and they become
    // the keys the blend starts from.
    for (int32_t i = 0; i < plane->frame_count; ++i)
      blend_keys[i].set_from_matrix(0.0f, plane->frames[i].local);
    blending = blend;
    blend_time = blend_ms;
  } else {
    // With blending at 0 the pose calls pass null instead of blend_keys, so the new action shows
    // without a transition.
    blending = 0;
  }
  if (kind == KIND_PREVIEW) return;
  schedule_events();
}

void Actor::schedule_events() {
  const AnimEventList* list = animation ? animation->events : nullptr;
  if (!list || list->count() == 0) return;
  const AnimAction* a = animation->get_action(action, sub_definition);
  if (!a) return;
  for (const AnimEvent& e : list->events) {
    // Stopping at the first later event relies on the list being sorted by time. Both ends of the
    // action are included.
    if (e.time > a->end) break;
    if (e.time < a->start) continue;
    // One-shot actions start the effect when the action reaches the event and let it run 5 s.
    const uint32_t delay = loop ? 0 : uint32_t(int32_t(e.time - a->start));
    // For an action that starts at 1000, an event at 1400 gives a one-shot delay of 400 and an
    // expiry of 5400. A looping action passes 0 for both.
    const uint32_t expiry = loop ? 0 : delay + ONE_SHOT_EFFECT_MS;
    Frame* bone = nullptr;
    if (e.bone != AnimDef::NONE && plane) {
      // The event counts bones as the animation does, and bone_map turns that into a frame index
      // of this model. A bone outside the map gives no frame, but the effect still starts on the
      // actor.
      int32_t index = e.bone;
      if (definition && definition->bone_map)
        index =
            e.bone >= 0 && e.bone < definition->bone_map_count ? definition->bone_map[e.bone] : AnimDef::NONE;
      if (index != AnimDef::NONE) bone = plane->get_frame(index);
    }
    const int32_t record =
        models_imports.effect_start(e.emitter, sector, delay, expiry, e.flag, this, bone, loop);
    // Only a looping effect is remembered, for update_pose to refresh and deinit to delete; a
    // one-shot effect has an expiry.
    if (record && loop) looping_effect = record;
  }
}

// ---- posing ------------------------------------------------------------------------------------

bool Actor::can_draw() {
  return SceneActor::can_draw();
}

// Answers the mesh to draw, posed for the current time, or null without an instance mesh.
// out_plane and out_frame may be null; out_frame is set to null in every case, and the result is
// also kept in last_plane.
Plane* Actor::update_pose(Camera& camera, int pass, Plane** out_plane, Frame** out_frame) {
  (void)pass;
  Plane* chosen = plane;
  const Skin* morph_skin = nullptr;
  if (out_frame) *out_frame = nullptr;
  if (!plane) {
    if (out_plane) *out_plane = nullptr;
    return nullptr;
  }
  Model* model = model_of(definition);
  int32_t lod = plane->select_lod(camera);
  if (animation) {
    Skin* skin = model ? model->skin : nullptr;
    if (lod) {
      Plane* child = plane->get_lod_plane(lod, 1);
      if (child) {
        chosen = child;
        // The fallback may have lowered the level to the nearest existing child.
        lod = child->lod_index ? child->lod_index : lod;
        // The skin has to match the mesh it deforms; a level without a skin of its own uses the
        // main one.
        if (skin) skin = skin->get_child(lod) ? skin->get_child(lod) : skin;
      } else {
        // Without a child mesh the full-detail one is posed, and last_lod must record that level.
        lod = 0;
      }
    }
    const uint32_t t = now();
    // Several passes in one tick share a pose, but a change of level needs a new one because each
    // level is a different mesh. The pose_count test covers a first draw at time 0, which equals
    // the initial pose_time.
    if (t != pose_time || lod != last_lod || pose_count == 0) {
      if (looping_effect) models_imports.effect_update(looping_effect);
      // The unsigned subtraction stays right when the clock wraps: a start of 4294967290 and a
      // time of 5 give 11.
      animation->evaluate_pose(chosen, action, sub_definition, float(uint32_t(t - action_start)), loop,
                               definition ? definition->bone_map : nullptr,
                               definition ? definition->bone_map_count : 0, blending ? blend_keys : nullptr,
                               blend_time, &key_cache_owner, key_cursors);
      // Deforming follows the evaluation because the skin works from the frames just posed.
      if (skin) skin->deform(*chosen);
      // Hardware-skinned vertices come out of the shader in world space.
      if (chosen->vertex_format == 7) chosen->in_world_space = 1;
      pose_time = t;
      last_lod = lod;
      ++pose_count;
    }
    morph_skin = skin;
  } else if (lod) {
    // A model without an animation only changes mesh; there is no pose to evaluate.
    Plane* child = plane->get_lod_plane(lod, 1);
    if (child) chosen = child;
  }
  // Morphs run on every call, even when the pose was reused. The skin is null here for an actor
  // without an animation.
  for (int32_t i = 0; i < morph_count; ++i) morphs[i]->apply_to_plane(*chosen, morph_skin);
  last_plane = chosen;
  if (out_plane) *out_plane = chosen;
  return chosen;
}

// Leaves pose_time, last_lod and pose_count alone, so the next draw still decides for itself
// whether to pose. The skin is not deformed, as only the frames are wanted.
void Actor::pose_bones() {
  if (!animation || !plane) return;
  const uint32_t t = now();
  animation->evaluate_pose(plane, action, sub_definition, float(uint32_t(t - action_start)), loop,
                           definition ? definition->bone_map : nullptr,
                           definition ? definition->bone_map_count : 0, blending ? blend_keys : nullptr,
                           blend_time, &key_cache_owner, key_cursors);
}

// Both out pointers must be valid. An animated actor gets the posed mesh and a null frame; one
// without an animation gets the mesh as it is, with the actor's frame to place it.
void Actor::pose_shadow_mesh(Plane** out_plane, Frame** out_frame) {
  *out_plane = nullptr;
  *out_frame = nullptr;
  Plane* sm = plane ? plane->get_shadow_mesh() : nullptr;
  if (!sm) return;
  Model* model = model_of(definition);
  if (animation) {
    const uint32_t t = now();
    // The shadow mesh has its own time stamp, since a pose of the drawn mesh says nothing about
    // this one. The zero test forces the first pose.
    if (t != shadow_pose_time || shadow_pose_time == 0) {
      animation->evaluate_pose(sm, action, sub_definition, float(uint32_t(t - action_start)), loop,
                               definition ? definition->bone_map : nullptr,
                               definition ? definition->bone_map_count : 0, blending ? blend_keys : nullptr,
                               blend_time, nullptr, nullptr);
      Skin* shadow_skin = model && model->skin ? model->skin->get_shadow_skin() : nullptr;
      if (shadow_skin) shadow_skin->deform(*sm);
      shadow_pose_time = t;
    }
    *out_plane = sm;
  } else {
    *out_plane = sm;
    *out_frame = frame;
  }
  last_plane = *out_plane;
}

// ---- drawing -----------------------------------------------------------------------------------

void Actor::render(Camera& camera, int pass) {
  if (!plane) return;
  // Leaves before any posing is done. A fade sets pass2_state to 0, which lets later calls past
  // this test.
  if (pass == 2 && plane->pass2_state == 1) return;
  // The fade changes materials and tint, so it has to run before the mesh is drawn.
  if (fade_rate != 0.0f) apply_fade(camera);
  Plane* p = update_pose(camera, pass, nullptr, nullptr);
  if (kind == KIND_TRAIL && owner) models_imports.update_trail(this);
  if (!p) return;
  p->render(camera, pass, texture_variant);
}

void Actor::queue_render(RenderQueue& queue, Camera& camera, int pass) {
  if (!plane) return;
  if (pass == 2 && plane->pass2_state == 1) return;
  Plane* p = update_pose(camera, pass, nullptr, nullptr);
  if (kind == KIND_TRAIL && owner) models_imports.update_trail(this);
  if (!p) return;
  p->queue_render(queue, camera, pass);
}

// Poses the shadow mesh and hands it out through shadow_caster_; the blending itself happens in
// the pose evaluation. The adapter belongs to the actor, and the next call changes its target.
// Without a shadow mesh the caster must be null, because an adapter with a null target would stand
// for the instance mesh.
void Actor::blend_pose(SceneMesh** caster, Frame** caster_frame) {
  Plane* p = nullptr;
  pose_shadow_mesh(&p, caster_frame);
  shadow_caster_.target = p;
  *caster = p ? &shadow_caster_ : nullptr;
}

float Actor::shadow_extrusion() const {
  const Model* model = model_of(definition);
  if (!model) return 0.0f;
  // This is the height of the top of the bounding sphere above the model's origin: radius 2 and
  // centre height 1.5 give 3.5. The actor's scale is not applied.
  return model->sphere.radius + model->sphere.centre.z;
}

SceneMesh* Actor::shadow_mesh() {
  Plane* v = plane ? plane->get_shadow_plane() : nullptr;
  if (!v) {
    const Model* model = model_of(definition);
    // An instance without a shadow plane of its own borrows the one of the shared model.
    v = model && model->plane ? model->plane->get_shadow_plane() : nullptr;
  }
  model_shadow_volume_.target = v;
  return v ? &model_shadow_volume_ : nullptr;
}

bool Actor::add_to_batch(Camera& camera, int pass, SceneBatch** batches) {
  return actor_batch::add_to_scene(*this, camera, pass, batches);
}

// ---- appearance --------------------------------------------------------------------------------

int32_t Actor::fade_alpha_now() const {
  if (fade_rate == 0.0f) return fade_alpha;
  const uint32_t elapsed = frame_clock.game_ms - fade_start;
  const float rate = fade_rate;
  // The rate is in full fades per second. With fade_alpha 200 and rate 0.5, 1000 ms give 100 on
  // the way up from 0; with rate -0.5 they give -100, and adding 200 below makes 100 on the way
  // down.
  int32_t a = int32_t(float(elapsed) / 1000.0f * float(fade_alpha) * rate);
  if (rate > 0.0f) {
    if (a > fade_alpha) a = fade_alpha;
  } else {
    a += fade_alpha;
    if (a < 1) a = 0;
  }
  if (a < 0) a = 0;
  if (a > fade_alpha) a = fade_alpha;
  return a;
}

void Actor::apply_fade(Camera& camera) {
  if (fade_rate == 0.0f || !plane) return;
  const uint32_t elapsed = frame_clock.game_ms - fade_start;
  const float rate = fade_rate < 0.0f ? -fade_rate : fade_rate;
  // The fade lasts 1000 / rate milliseconds, so a rate of 0.5 runs for 2000 ms, the time
  // fade_alpha_now needs to cross its whole range.
  if (float(elapsed) > 1000.0f / rate) return;
  // When the game clock has not advanced, the alpha has not changed either.
  if (frame_clock.game_elapsed_ms == 0) return;
  // Only the mesh of the current detail level is changed; another level gets its fade when it is
  // chosen.
  Plane* p = update_pose(camera, 1, nullptr, nullptr);
  if (!p) return;
  for (int32_t i = 0; i < p->material_count; ++i) {
    Material& m = p->material(i);
    if (m.stage_mode == 1) m.stage_mode = FADE_STAGE_MODE;
    m.render_mode = (m.render_mode == 8 || m.render_mode == 9) ? 9 : 1;
    m.pass = 2;
    m.state_d |= STATE_D_BLENDED;
  }
  p->pass2_state = 0;
  // render tests the state of the instance mesh, even when a child is drawn, so both states have
  // to be cleared.
  plane->pass2_state = 0;
  const uint32_t alpha = uint32_t(fade_alpha_now());
  p->set_tint_enabled(1);
  // The alpha fills the top byte above white: 100 gives 0x64FFFFFF. It has to stay within 255 to
  // fit.
  p->set_tint((alpha << 24) | 0xFFFFFFu);
}

// The flag is stored even without a mesh, in which case the answer is 0.
int Actor::set_see_through(char on) {
  see_through = int8_t(on);
  if (!plane) return 0;
  auto see_through_materials = [](Plane& p) {
    for (int32_t i = 0; i < p.material_count; ++i) {
      Material& m = p.material(i);
      m.render_mode = 1;
      m.pass = 2;
      // Clears the four-bit field before setting its lowest bit: 0xA00 becomes 0x100, and bits
      // outside the field survive.
      m.state_d = (m.state_d & ~STATE_D_SEE_THROUGH_MASK) | (1 << 8);
    }
    p.pass2_state = 0;
  };
  if (on) {
    plane->set_tint_enabled(1);
    see_through_materials(*plane);
    // Level 0 is the instance mesh itself, so the children start at 1. They are changed along with
    // it, so that a switch of level does not change the look.
    for (int32_t i = 1; i <= Plane::LODS; ++i) {
      Plane* child = plane->get_lod_plane(i, 0);
      if (!child) continue;
      child->set_tint_enabled(1);
      // A child keeps its own tint colour and only its alpha byte is replaced, while the instance
      // mesh is set to white below.
      child->set_tint((child->get_tint() & 0xFFFFFFu) | (uint32_t(SEE_THROUGH_ALPHA) << 24));
      see_through_materials(*child);
    }
    plane->set_tint(0xFFFFFFu | (uint32_t(SEE_THROUGH_ALPHA) << 24));
  } else {
    plane->set_tint_enabled(0);
    plane->set_tint(0xFFFFFFFFu);
    restore_materials_from_model(*plane);
    for (int32_t i = 1; i <= Plane::LODS; ++i) {
      Plane* child = plane->get_lod_plane(i, 0);
      if (!child) continue;
      child->set_tint_enabled(0);
      restore_materials_from_model(*child);
    }
  }
  return 1;
}

void Actor::restore_materials_from_model(Plane& p) {
  const Model* model = model_of(definition);
  const Plane* source = model ? model->plane : nullptr;
  // Leaving when the source has no materials guarantees that material 0, the fallback below,
  // exists.
  if (!source || source->material_count == 0) return;
  const bool same = source->material_count == p.material_count;
  for (int32_t i = 0; i < p.material_count; ++i) {
    // Materials are matched by index only when the counts agree. With 3 here and 2 in the model,
    // all 3 take their values from the model's first.
    const Material& from = source->material(same ? i : 0);
    p.material(i).render_mode = from.render_mode;
    p.material(i).pass = from.pass;
  }
  p.pass2_state = 255;
  p.update_pass2_state();
}

// ---- morphs ------------------------------------------------------------------------------------

void Actor::grow_morphs() {
  if (morph_count < morph_capacity) return;
  const int32_t capacity = morph_capacity + 2;
  Morph** grown = new Morph*[size_t(capacity)]();
  for (int32_t i = 0; i < morph_count; ++i) grown[i] = morphs[i];
  delete[] morphs;
  morphs = grown;
  morph_capacity = capacity;
}

void Actor::add_morph(const char* name, const char* dir, const char* file, const D3DMATRIX* m) {
  auto* morph = new Morph();
  try {
    // The morph joins the list only after it has loaded, so a load that throws leaves the actor
    // unchanged.
    morph->load(name, dir, file, m);
  } catch (...) {
    delete morph;  // fatal errors end the program; tests turn them into exceptions
    throw;
  }
  grow_morphs();
  morphs[morph_count++] = morph;
}

// The actor owns the copy and frees it in free_morphs; the source remains the caller's. A null
// source adds nothing.
void Actor::add_morph_copy(const Morph* source, const D3DMATRIX* m) {
  if (!source) return;
  auto* morph = new Morph();
  morph->copy_from(*source, m);
  grow_morphs();
  morphs[morph_count++] = morph;
}

void Actor::set_morph_animation(const char* morph_name, const char* dir, const char* file) {
  Morph* m = find_morph(morph_name);
  if (!m) return;
  auto* a = new MorphAnimation();
  try {
    // Loading comes before the old animation is freed, so if it throws, the morph keeps the one it
    // had.
    a->load(*m, dir, file);
  } catch (...) {
    delete a;
    throw;
  }
  if (m->animation) {
    m->animation->free();
    delete m->animation;
  }
  m->animation = a;
  m->animation_start = frame_clock.game_ms;
  m->animation_on = 1;
}

// Names are compared without regard to case and the first match wins, so a second morph of the
// same name cannot be reached by name.
Morph* Actor::find_morph(const char* name) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < morph_count; ++i)
    if (strcasecmp(morphs[i]->name, name) == 0) return morphs[i];
  return nullptr;
}

void Actor::select_morph_target(const char* name, const char* target) {
  // An unknown name is ignored without a report, here and in the two blend calls below.
  if (Morph* m = find_morph(name)) m->select_target(target);
}

void Actor::blend_morph_target(const char* name, const char* target, uint32_t duration_ms) {
  if (Morph* m = find_morph(name)) m->blend_to_target(target, duration_ms);
}

void Actor::blend_morph_target_at(const char* name, const char* target, uint32_t start_ms,
                                  uint32_t duration_ms) {
  if (Morph* m = find_morph(name)) m->blend_to_target_at(target, start_ms, duration_ms);
}

void Actor::free_morphs() {
  for (int32_t i = 0; i < morph_count; ++i) delete morphs[i];
  delete[] morphs;
  // Clearing the pointer and both counts lets deinit run again and lets morphs be added afresh.
  morphs = nullptr;
  morph_count = morph_capacity = 0;
}

// ---- the scene's view of the meshes ------------------------------------------------------------

bool Actor::Mesh::has_geometry() const {
  // The instance mesh is looked up at each call, so the adapter stays right after init has
  // replaced it.
  const Plane* p = target ? target : actor.plane;
  return p && p->has_geometry();
}

void Actor::Mesh::render(Camera& camera, int type, int) {
  if (target) {
    // A target is drawn as it stands, with texture variant 0; without one the actor's own render
    // fades and poses first.
    target->render(camera, type, 0);
  } else {
    actor.render(camera, type);
  }
}

Frame* Actor::Mesh::get_frame() {
  Plane* p = target ? target : actor.plane;
  return p ? p->get_frame(0) : nullptr;
}

void Actor::Mesh::mark_changed(uint32_t flags) {
  Plane* p = target ? target : actor.plane;
  if (p) p->mark_changed(flags);
}

void Actor::Mesh::set_material_flags(uint32_t flags) {
  Plane* p = target ? target : actor.plane;
  if (p) p->set_material_flags(flags);
}

bool Actor::Mesh::build_shadow_volume(Camera& camera, const Light& light, const D3DMATRIX& world,
                                      float extrusion, ShadowVolume& out) {
  Plane* p = target ? target : actor.plane;
  // The answer is false when there is neither a target nor an instance mesh.
  return p && p->build_shadow_volume(camera, light, world, extrusion, out);
}

bool Actor::Mesh::owner_sphere(Sphere& out) const {
  // The sphere is the actor's in world space, whichever mesh the adapter stands for.
  actor.get_sphere(out, true);
  return true;
}
