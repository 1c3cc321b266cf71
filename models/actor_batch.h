// Static actor batching: actors of one definition drawn back to back from one batch plane per
// level of detail, up to 16 copies, changing only the world matrix (static models) or the bone
// Frames (hardware-skinned models) between copies. Actors that are see-through, fading, morphed,
// edited, or skinned in software are never batched; the caller draws them itself.
#pragma once

#include "models/actor_def.h"

class Actor;
class Camera;
class SceneBatch;

class ActorBatch {
 public:
  // Builds the batch planes once.
  static void init(ActorDef& def);
  // 1 when the batch handles the actor (collected, or nothing of it is drawn in this pass), 0 when
  // the caller must draw it.
  static int add(ActorDef& def, Actor& actor, Camera& camera, int pass, ActorBatchList& list);
  // Draws the collected copies of one level of detail, or of all (lod -1, which also takes the
  // definition off its list).
  static void flush(ActorDef& def, Camera& camera, int pass, int lod);
  // Flushes every definition of the list, oldest first, leaving it empty.
  static void flush_list(ActorBatchList& list, Camera& camera, int pass);
  // The limit of copies per run for a pass.
  static int limit(const ActorDef& def, int lod, int pass);
};

namespace actor_batch {

// The scene's side: offers the actor to its definition's batch and keeps the pass's list among
// the scene's batches.
bool add_to_scene(Actor& actor, Camera& camera, int pass, SceneBatch** batches);

}  // namespace actor_batch
