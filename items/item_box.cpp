/*
 * A container that opens by stepping its part number down to 0 and then gives up at most one item.
 * Triggers do the stepping. A box that opens on interaction drops its content later, in process(),
 * once the animation has ended, and then fades out; another kind of box drops it at once when an
 * attack brings it to part 0. The done flag joins these stages: it is cleared before an
 * interactive opening and set again after the drop and the fade, and is_removable() refuses while
 * it is 0.
 */
#include "items/item_box.h"

#include <strings.h>

#include <memory>
#include <string>

#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "engine3d/math3d.h"
#include "foundation/byte_io.h"
#include "foundation/frame_clock.h"
#include "game/save_stream.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/items_imports.h"
#include "items/structure_stages.h"
#include "items/world_item_stack.h"
#include "media/sound_man.h"
#include "media/sound_res.h"
#include "models/actor.h"
#include "physics/physis_sys.h"

void ItemBox::init(int16_t type) {
  Item::init(type);
  const ItemInfo* t = item_res[type];
  // A new box starts closed at its highest part, and part 0 means fully open.
  part = structure_stages::last_part(*this);
  locked = t ? t->needs_key : 0;
  done = 1;
  if (t && t->opens_on_interaction) trigger_mask = TriggerSystem::INTERACT;
}

bool ItemBox::can_open() const {
  const ItemInfo* t = item_res[item_type];
  return t && t->opens_on_interaction && part > 0 && !locked;
}

float ItemBox::part_time_left() const {
  return structure_stages::animation_time_left(*this, structure_stages::line_animation(*this, part + 1));
}

// Opens by one part, using the line of the part being left: a box at part 3 needs three successful
// calls to reach 0. It answers false and leaves the part alone when that line's kind is not one
// that opens.
bool ItemBox::open_step() {
  const int32_t p = part;
  const char* animation = structure_stages::line_animation(*this, p);
  switch (structure_stages::line_kind(*this, p)) {
    case ItemInfo::PART_ANIMATION:
    case ItemInfo::PART_MODEL_ANIMATION:
      set_part(p - 1);
      // Played after set_part(), so it runs on whatever actor the item has after the change. An
      // inactive box or one without an actor still changes its part.
      if (active && actor) play_once(animation);
      return true;
    case ItemInfo::PART_MODEL:
      set_part(p - 1);
      return true;
    default:
      return false;
  }
}

void ItemBox::opened() {
  const ItemInfo* type = item_res[item_type];
  const char* sound = type ? type->sound_names[0] : nullptr;
  if (sound && *sound && sound_res.find_index(sound) > 0) sound_man.play_sound_at(sound, position);
  if (strcasecmp(name, FOOD_CRATE) == 0) items_imports.food_crate_got();
}

int32_t ItemBox::drop_content() {
  // An unknown content type drops nothing and answers 0, before any record is created.
  const ItemInfo* content = item_res[content_type];
  if (!content) return 0;
  const int32_t recno = item_array.create(content_type);
  Item* item = item_array[recno];
  item->set_world(world);
  item->set_position(position.x, position.y, position.z);
  item->set_heading(heading);
  item->nation = nation;
  if (item->actor) {
    Sphere s;
    item->actor->get_sphere(s, false);
    item->actor->shape_kind = Actor::SHAPE_SPHERE;
    item->actor->sphere[0] = s.centre.x;
    item->actor->sphere[1] = s.centre.y;
    item->actor->sphere[2] = s.centre.z;
    item->actor->sphere[3] = s.radius;
  }
  auto stack = std::make_unique<SectorEntry>();
  stack->entry.init(content_type, int16_t(content_level), content->default_count);
  // The two refer to each other: the stack names the item by record number, while the item owns
  // the stack through set_stack().
  stack->item = int16_t(recno);
  stack->owner_nation = nation;
  stack->set_world(world);
  stack->set_position(position.x, position.y, position.z);
  stack->set_heading(heading);
  item->set_stack(std::move(stack));
  return recno;
}

int ItemBox::on_trigger(int trigger_recno) {
  const Trigger* t = trigger_system[trigger_recno];
  const ItemInfo* type = item_res[item_type];
  if (!t || !type) return 1;
  const bool from_unit = t->source_kind == TriggerSystem::FROM_UNIT;
  // A unit of the player's side that still exists.
  const auto players_side = [&] {
    ItemUnitView u, player;
    return from_unit && t->source != 0 && items_imports.unit_view(t->source, recno, u) &&
           items_imports.unit_view(items_imports.controlled_unit(), recno, player) &&
           u.nation == player.nation;
  };
  switch (t->type) {
    case TriggerSystem::ARROW_ATTACK:
    case TriggerSystem::STONE_ATTACK:
    case TriggerSystem::EXPLOSIVE_ARROW_ATTACK:
    case TriggerSystem::ATTACK:
    case TriggerSystem::EXPLOSIVE_KEG_ATTACK: {
      if (type->opens_on_interaction) break;
      // A keg's blast has to come from an item and needs no side check. The other attacks must
      // come from a unit of the controlled unit's nation, and a plain ATTACK must also be within
      // reach.
      if (t->type == TriggerSystem::EXPLOSIVE_KEG_ATTACK) {
        if (t->source_kind != TriggerSystem::FROM_ITEM) break;
      } else {
        if (t->type == TriggerSystem::ATTACK && !(from_unit && in_attack_reach(t->source, false))) break;
        if (!players_side()) break;
      }
      // Each accepted hit opens one part, and only the hit that reaches 0 goes on. From part 2,
      // the first hit stops here at 1 and the second drops the content; later hits stop because
      // part is already 0.
      if (part == 0 || !open_step() || part != 0) break;
      // A unique item that was already given is simply not dropped here, whereas process() draws a
      // replacement.
      if (content_type && !(item_res[content_type] && item_res[content_type]->unique &&
                            items_imports.unique_item_already_given(content_type)))
        drop_content();
      if (actor) {
        actor->shape_kind = Actor::SHAPE_POINT;
        if (actor->collision > 0) physis_sys.set_active(actor->collision, 0);
      }
      opened();
      break;
    }
    case TriggerSystem::GATE:
      if (!from_unit) break;
      if (part != 0) {
        // Cleared before the step, because a box at part 0 with done still 1 could be deleted
        // before process() has dropped its content.
        done = 0;
        if (!open_step()) break;
      }
      opened();
      // This trigger takes its first step without asking can_open(), so a lock does not stop it. A
      // box at part 1 is then at 0 and the code below does nothing more; an unlocked interactive
      // box with parts left takes a second step.
      [[fallthrough]];
    case TriggerSystem::INTERACT:
      if (from_unit && can_open()) {
        done = 0;
        if (!open_step()) break;
        opened();
      }
      // Tested after the attempt, so a box that is still not at part 0, for instance a locked one,
      // is reported to the unit.
      if (from_unit && part != 0) items_imports.set_refused_item(t->source, recno);
      break;
    default:
      break;
  }
  return 1;
}

void ItemBox::process() {
  const ItemInfo* type = item_res[item_type];
  // Waits until an interactive box is fully open and its last animation has run out.
  if (!type || !type->opens_on_interaction || part != 0 || part_time_left() != 0.0f) return;
  // A running fade means the content was handled in an earlier call, so later calls only watch for
  // its end. That end allows the removal.
  if (actor && actor->fade_rate != 0.0f) {
    if (structure_stages::fade_over(*this)) done = 1;
    return;
  }
  if (content_type) {
    const ItemInfo* content = item_res[content_type];
    if (content && content->unique && items_imports.unique_item_already_given(content_type)) {
      // A draw that answers no item drops nothing.
      int16_t drawn = 0, level = 0;
      if (const int list = drop_item_res.find(UNIQUE_DRAW)) drop_item_res[list].pick(drawn, level);
      content_type = item_res[drawn] ? drawn : int16_t{0};
      content_level = level;
    }
    drop_content();
    // Cleared so that a further call cannot drop the content a second time.
    content_type = 0;
  }
  if (actor) {
    structure_stages::start_fade(*this, structure_stages::FADE_FAST);
    actor->fade_alpha = 255;
  } else {
    done = 1;
  }
}

bool ItemBox::is_removable() {
  // A type whose last part is 0 has no opening stages; its boxes start at part 0 and must not
  // count as opened.
  if (done != 1 || part != 0 || structure_stages::last_part(*this) <= 0) return false;
  switch (structure_stages::line_kind(*this, 1)) {
    case ItemInfo::PART_MODEL:
      return true;
    case ItemInfo::PART_ANIMATION:
    case ItemInfo::PART_MODEL_ANIMATION:
      return part_time_left() == 0.0f;
    default:
      return false;
  }
}

void ItemBox::write_box_block(std::vector<uint8_t>& out) const {
  // The order and widths must match read_box_block(): 2 + 4 + 1 + 4 = 11 bytes.
  bytes::Writer w(out);
  w.i16(content_type);
  w.i32(content_level);
  w.u8(locked);
  w.i32(done);
}

bool ItemBox::read_box_block(const uint8_t in[BLOCK_SIZE]) {
  bytes::Reader r(in, BLOCK_SIZE);
  const int16_t type = r.i16();
  const int32_t level = r.i32();
  const uint8_t lock = r.u8();
  const int32_t d = r.i32();
  // The values are checked while still in locals, so a refused block leaves the box's fields
  // unchanged and makes the load fail.
  if (type < 0 || lock > 1 || d < 0 || d > 1) return false;
  content_type = type;
  content_level = level;
  locked = lock;
  done = d;
  return true;
}

int ItemBox::save(SaveWriter& w) const {
  return save_with_block(w, [this](std::vector<uint8_t>& block) { write_box_block(block); });
}

int ItemBox::load(SaveReader& r) {
  return load_with_block(r, BLOCK_SIZE, "box",
                         [this](const uint8_t* block) { return read_box_block(block); });
}
