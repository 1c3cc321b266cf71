#include "items/throw_item.h"

#include "items/item_array.h"
#include "models/actor.h"
#include "physics/physis_sys.h"

namespace {

// Owner kinds of unit body actors.
bool is_unit_actor(const Actor& actor) {
  return actor.kind == SceneActor::KIND_UNIT || actor.kind == SceneActor::KIND_UNIT + 1;
}

}  // namespace

bool ThrowItem::on_hit_body(int32_t handle) {
  if (handle == 0) return true;
  const CollisionObject* body = physis_sys.get(handle);
  const Actor* actor = body ? body->actor : nullptr;
  if (!actor) return true;
  if (item_array.is_deleted(item)) {
    kill();
    return true;
  }
  if (actor->kind == Actor::KIND_ITEM && actor->owner)
    on_hit_item(static_cast<const Item*>(actor->owner)->recno);
  else if (is_unit_actor(*actor))
    kill();
  return true;
}

void ThrowItem::on_hit_item(int32_t item_recno) {
  if (item_array.is_deleted(item_recno)) return;
  if (item_array.is_deleted(item)) {
    kill();
    return;
  }
  struck = item_recno;
  kill();
}
