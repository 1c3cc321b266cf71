// Items (ids 5-7, 9-25, 332-334, 340, 341, 362, 371, 372, 374-377, 388): creating, finding, placing
// and deleting map items, filling boxes, handing items to units and counting or taking what they
// carry. Items are addressed by their item_array numbers, units by their unit_array numbers; an
// absent record answers 0.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/recruit_res.h"
#include "data/sell_item_res.h"
#include "foundation/frame_clock.h"
#include "foundation/text_format.h"
#include "foundation/text_interf.h"
#include "game/scenario.h"
#include "game/trigger_system.h"
#include "items/item_array.h"
#include "items/item_box.h"
#include "items/path_item.h"
#include "items/unit_equipment.h"
#include "items/world_item_stack.h"
#include "nations/nation_array.h"
#include "script/script_families.h"
#include "script/script_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/units_imports.h"
#include "world/world.h"
#include "world/world_array.h"

namespace {

// These handlers work on three kinds of number: item records, unit records and item types found
// from a text code. Records go through item_at() and unit_at(), which turn out-of-range and
// deleted numbers into null, while codes go through item_res before anything is created. Creation
// answers the new record number, which scripts pass back to place, turn, query or delete the item.
// Items lying loose carry a SectorEntry stack, and the floor test and position getters depend on
// it. Script angles are in degrees, headings in radians.
constexpr float RADIANS_PER_DEGREE = 0.017453292f;
constexpr uint32_t TRIGGER_INTERACT = 512;
// The most a unit's count of one hand-over can hold.
constexpr int32_t MAX_QUANTITY = 32767;

// Deleted records stay inside 1..size(), so the range test alone is not enough. Handlers go
// through here before touching a numbered item.
Item* item_at(int32_t recno) {
  if (recno < 1 || recno > item_array.size() || item_array.is_deleted(recno)) return nullptr;
  return item_array[recno];
}

// Tests only range and deletion; whether the unit is alive is not asked.
Unit* unit_at(int32_t recno) {
  if (recno < 1 || recno > unit_array.size() || unit_array.is_deleted(recno)) return nullptr;
  return unit_array[recno];
}

// The live nation of a "NATION" code, 0 when none.
int16_t live_nation(const std::string& code) {
  // An empty code skips the lookup, and 0 is never passed to the deletion test.
  const int n = code.empty() ? 0 : nation_array.find_by_code(code.c_str());
  return int16_t(n && !nation_array.is_nation_deleted(n) ? n : 0);
}

// An absent item has no class, so the box, gate and wall questions answer 0 for it.
bool has_class(int32_t recno, int16_t class_code) {
  const Item* item = item_at(recno);
  return item && item->class_code == class_code;
}

// 5
void search_for_item(ScriptCall& call) {
  Unit* u = unit_at(call.integer(0));
  const std::string filter = call.text(1);
  // The text is the search filter; any nonzero fourth parameter counts as true.
  call.answer(u ? u->search_for_item(filter.c_str(), call.integer(2), call.integer(3) != 0) : 0);
}

// 6: the direction from the unit to the item.
void get_item_rotation(ScriptCall& call) {
  const Unit* u = unit_at(call.integer(0));
  const int32_t item = call.integer(1);
  if (!u || !item_at(item)) return call.answer(0);
  // The facing is converted to degrees before the bearing is taken from it: a facing of 90 and a
  // bearing of 30 give 60. The difference is truncated toward zero and not wrapped into a full
  // circle.
  call.answer(int32_t(u->get_facing() / RADIANS_PER_DEGREE - u->bearing_to_item(item)));
}

// 7
void get_item_dist(ScriptCall& call) {
  const Unit* u = unit_at(call.integer(0));
  const Item* item = item_at(call.integer(1));
  if (!u || !item) return call.answer(0);
  const D3DVECTOR d = item->position - u->position;
  // The fraction is dropped, so an item 9.8 away answers 9.
  call.answer(int32_t(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)));
}

// 9
void item_code_to_id(ScriptCall& call) {
  // The number answered is an item type, the kind id 341 takes as its first parameter, and not a
  // record number.
  call.answer(item_res.find(call.text(0).c_str()));
}

// 10
void add_item_ref(ScriptCall& call) {
  const int16_t type = item_res.find(call.text(0).c_str());
  // Only a known type takes a reference and is noted in the scenario; an unknown code still
  // answers 1.
  if (ItemInfo* info = item_res.get(type)) {
    info->add_ref(0);
    if (Scenario* s = script_imports.scenario()) s->add_item_ref(type);
  }
  call.answer(1);
}

// 11: a type that lies loose on the ground gets its stack, linked into the current map area.
void add_item(ScriptCall& call) {
  const int16_t type = item_res.find(call.text(0).c_str());
  const ItemInfo* info = item_res[type];
  // The type is checked before create(), so an unknown code leaves no record behind.
  if (!info) return call.answer(0);
  const int16_t nation = live_nation(call.text(1));
  const int32_t recno = item_array.create(type);
  Item* item = item_array[recno];
  // Creation can fail too, which shows as a null record.
  if (!item) return call.answer(0);
  item->nation = nation;
  if (info->pickable) {
    auto stack = std::make_unique<SectorEntry>();
    // The stack starts at the type's minimum level with its default count, and carries the record
    // number and nation so that it matches the item.
    stack->entry.init(type, int16_t(info->min_level), info->default_count);
    stack->item = int16_t(recno);
    stack->owner_nation = nation;
    stack->set_world(world_array.current);
    // Ownership passes to the item and the local pointer is empty afterwards, so the stack must be
    // filled in before this line.
    item->set_stack(std::move(stack));
  }
  call.answer(recno);
}

// 12
void del_item(ScriptCall& call) {
  // The check keeps absent and already deleted numbers away from del(); the answer is 1 either
  // way.
  if (item_at(call.integer(0))) item_array.del(call.integer(0));
  call.answer(1);
}

// 13
void del_item_by_name(ScriptCall& call) {
  const std::string name = call.text(0);
  // The search runs again after each deletion until it finds nothing, so all items sharing the
  // name go. The loop ends only because a deleted record is no longer found. An empty name deletes
  // nothing.
  if (!name.empty())
    while (const int32_t recno = item_array.find_by_name(name.c_str())) item_array.del(recno);
  call.answer(1);
}

// 14
void set_item_pos(ScriptCall& call) {
  Item* item = item_at(call.integer(0));
  if (!item) return call.answer(0);
  // The current area is set before the position, the same order add_item_box uses.
  item->set_world(world_array.current);
  item->set_position(call.real(1), call.real(2), call.real(3));
  // Success answers the record number rather than 1.
  call.answer(item->recno);
}

// 15
void set_item_dir(ScriptCall& call) {
  Item* item = item_at(call.integer(0));
  if (!item) return call.answer(0);
  // Whole degrees come in: 90 is set as about 1.571 radians.
  item->set_heading(float(call.integer(1)) * RADIANS_PER_DEGREE);
  call.answer(1);
}

// 16: a code without a live nation (a deleted one too) sets 0.
void set_item_nation(ScriptCall& call) {
  Item* item = item_at(call.integer(0));
  if (!item) return call.answer(0);
  item->nation = live_nation(call.text(1));
  call.answer(item->nation);
}

// 17: a box in the current map area, its content drawn from a drop list or given by a type.
void add_item_box(ScriptCall& call) {
  const int16_t type = item_res.find(call.text(0).c_str());
  if (!item_res[type]) return call.answer(0);
  const int32_t recno = item_array.create(type);
  Item* item = item_array[recno];
  if (!item) return call.answer(0);
  // A name longer than the field is cut to fit and stays terminated.
  std::snprintf(item->name, sizeof item->name, "%s", call.text(1).c_str());
  item->set_world(world_array.current);
  item->set_heading(float(call.integer(5)) * RADIANS_PER_DEGREE);
  item->set_position(call.real(2), call.real(3), call.real(4));
  const std::string content = call.text(6);
  // The same text is looked up both as a drop list and as an item code, and a drop list wins when
  // both match. Text that matches neither leaves the box's content as created, and the record
  // number is still answered.
  const int list = content.empty() ? 0 : drop_item_res.find(content.c_str());
  const int16_t content_type = content.empty() ? 0 : item_res.find(content.c_str());
  // The content is written only when the record converts to a box and its type is of the box
  // class; the cast below relies on this.
  if (Item* b = item->as_box(); b && item_res[type]->class_code == ItemArray::CLASS_BOX) {
    ItemBox& box = *static_cast<ItemBox*>(b);
    if (list) {
      int16_t level = 0;
      // The pick writes the type straight into the box and the level into a local, which is then
      // copied over.
      drop_item_res[list].pick(box.content_type, level);
      box.content_level = level;
    } else if (const ItemInfo* c = item_res[content_type]) {
      box.content_type = content_type;
      // A fixed content type gets its own minimum level.
      box.content_level = c->min_level;
    }
  }
  call.answer(recno);
}

// 18: `ItemArray::find_by_name` answers the highest record of the name, and the array's rule holds
// here too.
void search_item_by_name(ScriptCall& call) {
  const std::string name = call.text(0);
  call.answer(name.empty() ? 0 : item_array.find_by_name(name.c_str()));
}

// 19
void search_item_by_code(ScriptCall& call) {
  const std::string name = call.text(0);
  call.answer(name.empty() ? 0 : item_array.find_by_code(name.c_str()));
}

// 20
void search_item_sell_list_by_code(ScriptCall& call) {
  const std::string name = call.text(0);
  call.answer(name.empty() ? 0 : sell_item_res.find(name.c_str()));
}

// 21: 1 unless the record holds an item of that name.
void is_item_deleted_by_name(ScriptCall& call) {
  const Item* item = item_at(call.integer(0));
  // Comparing the name as well, case ignored, covers a number that now holds something else: if
  // record 12 holds an item of another name, the answer is 1.
  call.answer(item && strcasecmp(item->name, call.text(1).c_str()) == 0 ? 0 : 1);
}

// 22-24
void is_item_box(ScriptCall& call) {
  call.answer(has_class(call.integer(0), ItemArray::CLASS_BOX) ? 1 : 0);
}
void is_item_gate(ScriptCall& call) {
  call.answer(has_class(call.integer(0), ItemArray::CLASS_GATE) ? 1 : 0);
}
void is_item_wall(ScriptCall& call) {
  call.answer(has_class(call.integer(0), ItemArray::CLASS_WALL) ? 1 : 0);
}

// 25
void search_recruit_list_by_code(ScriptCall& call) {
  const std::string name = call.text(0);
  call.answer(name.empty() ? 0 : recruit_res.find(name.c_str()));
}

// 332: from the player's hero, reaching the gate through its update-list number.
void add_gate_trigger(ScriptCall& call) {
  const Item* item = item_at(call.integer(0));
  if (!item) return call.answer(0);
  // The delay counts from the current game clock: at 10000, a delay of 500 is due at 10500.
  const uint32_t due = frame_clock.game_ms + uint32_t(call.integer(1));
  trigger_system.add(TriggerSystem::GATE, TriggerSystem::TO_ITEMS, item->update_number,
                     TriggerSystem::FROM_UNIT, int16_t(units_imports.controlled_unit()), 1, item->position.x,
                     item->position.y, item->position.z, 1.0f, 0, due, due, 1, nullptr, 0);
  call.answer(1);
}

// 333 and 334. The count a unit takes is 16 bits: a quantity outside 1..32767 is refused.
void give(ScriptCall& call, bool troop) {
  const int16_t type = item_res.find(call.text(0).c_str());
  const ItemInfo* info = item_res[type];
  // The quantity as written, all 32 bits: the shape's 16-bit reading would cut it.
  const ScriptValue* written = call.argument(2);
  // A written 70000 is refused by the limit below, while its 16-bit reading, 4464, would pass. A
  // parameter that is not a plain integer falls back to the ordinary reading.
  const int32_t quantity =
      written && written->type == ScriptValueType::integer ? written->integer : call.integer(2);
  const int32_t level = call.integer(1), unit = call.integer(3);
  Unit* u = unit_at(unit);
  // All refusals come before use_item(), so a refused call hands over nothing. The upper limit
  // also keeps the 16-bit cast below exact.
  if (!u || !info || quantity < 1 || quantity > MAX_QUANTITY) return call.answer(0);
  const int given = u->use_item(type, int16_t(quantity), int16_t(level), 0, troop);
  // The message is for the player, so it appears only when the controlled unit took the item. A
  // type without a message name uses an empty format.
  if (given && unit == units_imports.controlled_unit()) {
    const char* text = txt_format(info->message_name ? info->message_name : "", quantity);
    // The format's text is rotated out by the next one: the message takes it at once.
    script_imports.short_message(text_interf.get_text("SMS", 4, text));
  }
  // The armoury opens only for a type not yet known. The type is marked as known first, so a later
  // gift of it does not open the armoury again. Troop gifts skip this step.
  if (given && !troop && info->shows_armoury && !script_imports.is_known_item(type)) {
    script_imports.add_known_item(type);
    script_imports.open_armory(type, level);
  }
  call.answer(given ? 1 : 0);
}
void give_item_to_unit(ScriptCall& call) {
  give(call, false);
}
void give_item_to_unit_troop(ScriptCall& call) {
  give(call, true);
}

// 340
void get_item_class_quantity_in_unit_inventory(ScriptCall& call) {
  const int16_t item_class = item_res.find_class(call.text(0).c_str());
  const Unit* u = unit_at(call.integer(1));
  // An unknown class, an absent unit and a unit without equipment all count as 0.
  call.answer(item_class && u && u->equipment ? u->equipment->count_of_class(item_class) : 0);
}

// 341
void get_item_quantity_in_unit_inventory(ScriptCall& call) {
  const Unit* u = unit_at(call.integer(1));
  // Here the item is given by its type number, cut to 16 bits, not by its code.
  call.answer(u && u->equipment ? u->equipment->count_item(int16_t(call.integer(0))) : 0);
}

// 362
void set_item_path_item_owner(ScriptCall& call) {
  Item* item = item_at(call.integer(0));
  // as_path_item() hands back a plain Item pointer, null for other items; that test must come
  // before the cast below.
  Item* path = item ? item->as_path_item() : nullptr;
  if (!path) return call.answer(0);
  static_cast<PathItem*>(path)->set_owner(2, call.integer(1));
  call.answer(1);
}

// 371
void remove_item_from_unit_inventory(ScriptCall& call) {
  const int32_t unit = call.integer(1);
  Unit* u = unit_at(unit);
  if (!u || !u->equipment) return call.answer(0);
  // The removal's outcome is not passed on: 1 means the unit has equipment, not that the full
  // quantity was taken.
  u->equipment->remove_item(int16_t(call.integer(0)), unit, call.integer(2));
  call.answer(1);
}

// 372
void set_item_can_interact_flag(ScriptCall& call) {
  Item* item = item_at(call.integer(0));
  if (!item) return call.answer(0);
  // The whole mask is assigned, so any other bits it held are replaced; a zero parameter leaves it
  // empty.
  item->trigger_mask = call.integer(1) ? TRIGGER_INTERACT : 0;
  call.answer(1);
}

// 374
void is_item_on_floor(ScriptCall& call) {
  const Item* item = item_at(call.integer(0));
  // Having a stack is what counts as lying on the floor, as with the pickable items add_item
  // creates.
  call.answer(item && item->get_stack() ? 1 : 0);
}

// 375-377: a ground entry's position when the item lies on the ground.
D3DVECTOR lying_position(const Item& item) {
  // The stack's position takes precedence whenever there is one; the item's own position serves
  // for the rest, such as boxes and gates without a stack.
  const SectorEntry* stack = item.get_stack();
  return stack ? stack->position : item.position;
}
void get_item_pos_x(ScriptCall& call) {
  const Item* item = item_at(call.integer(0));
  // An absent item answers 0.0, which is also a valid coordinate, so scripts that must tell them
  // apart need another check first.
  call.answer_real(item ? lying_position(*item).x : 0.0f);
}
void get_item_pos_y(ScriptCall& call) {
  const Item* item = item_at(call.integer(0));
  call.answer_real(item ? lying_position(*item).y : 0.0f);
}
void get_item_pos_z(ScriptCall& call) {
  const Item* item = item_at(call.integer(0));
  call.answer_real(item ? lying_position(*item).z : 0.0f);
}

// 388
void get_item_angle_diff(ScriptCall& call) {
  const Unit* u = unit_at(call.integer(0));
  const int32_t item = call.integer(1);
  // This is the bearing that id 6 subtracts from the facing, truncated toward zero: -12.7 answers
  // -12.
  call.answer(u && item_at(item) ? int32_t(u->bearing_to_item(item)) : 0);
}

// The ids have gaps, 7 being followed by 9, so each row names its id and position in the table
// means nothing.
constexpr ScriptFunctionEntry functions[] = {
    {5, search_for_item},
    {6, get_item_rotation},
    {7, get_item_dist},
    {9, item_code_to_id},
    {10, add_item_ref},
    {11, add_item},
    {12, del_item},
    {13, del_item_by_name},
    {14, set_item_pos},
    {15, set_item_dir},
    {16, set_item_nation},
    {17, add_item_box},
    {18, search_item_by_name},
    {19, search_item_by_code},
    {20, search_item_sell_list_by_code},
    {21, is_item_deleted_by_name},
    {22, is_item_box},
    {23, is_item_gate},
    {24, is_item_wall},
    {25, search_recruit_list_by_code},
    {332, add_gate_trigger},
    {333, give_item_to_unit},
    {334, give_item_to_unit_troop},
    {340, get_item_class_quantity_in_unit_inventory},
    {341, get_item_quantity_in_unit_inventory},
    {362, set_item_path_item_owner},
    {371, remove_item_from_unit_inventory},
    {372, set_item_can_interact_flag},
    {374, is_item_on_floor},
    {375, get_item_pos_x},
    {376, get_item_pos_y},
    {377, get_item_pos_z},
    {388, get_item_angle_diff},
};

}  // namespace

// The table has static storage, so the span stays valid after the return.
std::span<const ScriptFunctionEntry> script_functions_items() {
  return functions;
}
