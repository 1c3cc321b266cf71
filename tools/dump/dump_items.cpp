/*
 * Prints item types from the shared item_res table, either one line for each type or a full record
 * for each name given. Both commands load the tables, print straight from the records held in
 * item_res, and unload before returning. Printing therefore has to happen between load_items and
 * unload_items. Findings go to stdout, while names that are not found go to stderr and turn the
 * exit code to 1.
 */
#include "tools/dump/dump_items.h"

#include <cstdio>

#include "data/item_res.h"
#include "foundation/game_set.h"

namespace {

// Loads the item types as the game does, with the class and type tables of the set "STD" when
// it exists.
void load_items() {
  game_set.init();
  // find answers 0 when there is no such set; the load then goes on with no set selected instead
  // of failing.
  if (const int set = game_set.find("STD")) game_set.select(set);
  item_res.init();
  // The second loading pass works on what init has loaded, so it has to come after it.
  item_res.update();
}

// Frees in the reverse order of load_items: the item table first, then the set it was loaded with.
void unload_items() {
  item_res.deinit();
  game_set.free();
}

// Gives "-" for a null or empty string, so an optional name still fills its column and printf
// never gets a null for %s. Otherwise the caller's own pointer comes back, not a copy.
const char* text(const char* s) {
  return s && *s ? s : "-";
}

void print_item(const ItemInfo& r) {
  std::printf("id %d  name %s\n", r.id, r.name);
  std::printf("  class %d  type %d  display \"%s\"  message \"%s\"  structure %d\n", r.class_code,
              r.type_code, r.display_name, r.message_name, r.structure_kind);
  // Tests the first character, not the pointer, so description must not be null here; an empty one
  // prints no line.
  if (*r.description) std::printf("  description \"%s\"\n", r.description);
  std::printf("  models: folder %s  main %s  second %s  bone %s\n", r.model_folder, text(r.main_model_file),
              text(r.second_model_file), text(r.attach_bone_name));
  std::printf("  size %d x %d x %d  count %d  stack %d  price %d  reach %d\n", r.width, r.height,
              r.third_size, r.default_count, r.stack_max, r.price, r.reach);
  std::printf("  levels %d..%d  main effect %s base %d step %d  defense %d  duration %d\n", r.min_level,
              r.max_level, text(item_effect_name(r.main_effect)), r.main_effect_base, r.main_effect_step,
              r.defense, r.duration);
  std::printf("  hit points %d  not blocking %d  needs key %d  use value %d  class-6 value %d colour %d\n",
              r.hit_points, r.not_blocking, r.needs_key, r.use_value, r.class6_value, r.class6_colour);
  // Parts are stored from 0 but shown from 1, so part_kinds[0] is printed as part 1.
  for (int i = 0; i < r.part_count; ++i)
    std::printf("  part %d: kind %d value %d model %s anim %s\n", i + 1, r.part_kinds[i], r.part_values[i],
                text(r.part_models[i]), text(r.part_animations[i]));
  if (r.blur_vertex_count) {
    std::printf("  trail %s:", r.blur_texture);
    for (int i = 0; i < r.blur_vertex_count; ++i)
      std::printf(" (%g %g %g)", r.blur_vertices[i][0], r.blur_vertices[i][1], r.blur_vertices[i][2]);
    std::printf("\n");
  }
  // Emitter slots may have gaps, so all of them are visited and those without a script skipped.
  // The number shown stays that of the slot: scripts in slots 0 and 2 print as emitters 1 and 3.
  for (int e = 0; e < ItemInfo::EMITTERS; ++e)
    if (r.emitter_scripts[e])
      std::printf("  emitter %d: %s at (%g %g %g) angle %g follows %d\n", e + 1, r.emitter_scripts[e],
                  r.emitter_offsets[e][0], r.emitter_offsets[e][1], r.emitter_offsets[e][2],
                  r.emitter_angles[e], r.emitter_attach[e]);
  if (r.has_light)
    std::printf("  light kind %d colour %d %d %d %d angles %g %g mode %s\n", r.light_kind, r.light_colour[0],
                r.light_colour[1], r.light_colour[2], r.light_colour[3], r.light_angles[0], r.light_angles[1],
                text(r.light_mode_name));
  if (r.has_glow)
    std::printf("  glow %d at (%g %g %g)\n", r.glow_size, r.glow_offset[0], r.glow_offset[1],
                r.glow_offset[2]);
  std::printf("  collision %d shape %d  pickable %d  box %d  skip item %d  usage %d\n", r.collision,
              r.collision_shape, r.pickable, r.bounding_box, r.skip_intersect_with_item, r.item_usage);
  std::printf("  sounds %s %s %s  terrain %s %d\n", text(r.sound_names[0]), text(r.sound_names[1]),
              text(r.sound_names[2]), text(r.terrain_sound_name), r.terrain_sound_value);
  std::printf("  required level %d  usable unit %s  combine %d  result %d\n", r.required_level,
              text(r.usable_unit_name), r.combine_item, r.result_item);
  // A direction of 0 prints BELOW and 1 prints OVER; other values are shown as having no
  // direction.
  for (const ItemRequirement& q : r.requirements)
    std::printf("  requires %s base %d step %d %s\n", text(item_effect_name(q.effect)), q.base, q.step,
                q.direction == 0   ? "BELOW"
                : q.direction == 1 ? "OVER"
                                   : "(no direction)");
  for (const ItemEffect& e : r.additional_effects)
    std::printf("  adds %s base %d step %d\n", text(item_effect_name(e.effect)), e.base, e.step);
  std::printf("  unique %d  can drop %d  can sell %d  opens %d  armoury %d  detail %s %s\n", r.unique,
              r.can_drop, r.can_sell, r.opens_on_interaction, r.shows_armoury, text(r.detail_file),
              text(r.detail_nation));
}

}  // namespace

int dump_items(int argc, char**) {
  if (argc != 0) return 2;
  load_items();
  std::printf("%d item types\n", item_res.count());
  // Item ids run from 1 to count inclusive, since 0 is what find gives for no item.
  for (int id = 1; id <= item_res.count(); ++id) {
    const ItemInfo& r = *item_res[id];
    std::printf("%4d  class %2d  type %2d  %-24s  %s\n", r.id, r.class_code, r.type_code, r.name,
                r.display_name);
  }
  unload_items();
  return 0;
}

// Takes one or more item names and prints each in the order given. An unknown name doesn't stop
// the run: the names after it are still printed, and the exit code stays 1.
int dump_item(int argc, char** argv) {
  if (argc < 1) return 2;
  load_items();
  int code = 0;
  for (int i = 0; i < argc; ++i) {
    // An id of 0 means not found, so the assignment serves as the test too.
    if (const int16_t id = item_res.find(argv[i])) {
      print_item(*item_res[id]);
    } else {
      std::fprintf(stderr, "tess_dump: no item type %s\n", argv[i]);
      code = 1;
    }
  }
  unload_items();
  return code;
}
