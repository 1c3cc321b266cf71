/*
 * Loads the tables that add models or refer to them, then prints each model with its animation
 * group, texture effect and morphs. The model table is complete only once load_tables has
 * finished, so counting and printing come after it. The set "STD" must be selected before the
 * tables load, and free_tables releases both the tables and the set.
 */
#include "tools/dump/dump_models.h"

#include <cstdio>

#include "ai/unit_script_res.h"
#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "data/race_res.h"
#include "data/texture_effect_res.h"
#include "foundation/game_set.h"
#include "units/anim_res.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"

namespace {

// The tables that register models and their effects, in the game's order.
void load_tables() {
  model_res.init();
  animation_res.init();
  race_res.init();
  item_res.init();
  ItemLookup items;
  items.find = [](const char* name) { return item_res.find(name); };
  // Drop lists name items, so the item table has to be loaded before this lookup is used.
  drop_item_res.init(items);
  upgrade_res.init();
  // The unit types find their AI scripts in the unit AI's table, as the game's do.
  unit_script_res.init();
  // The hook has to be in place before unit_res.init, which finds its scripts through it.
  units_imports.find_unit_script = [](const char* name) { return unit_script_res.find(name); };
  unit_res.init();
  texture_effect_res.init();
}

// Releases in exactly the reverse order of load_tables, with the game set last.
void free_tables() {
  texture_effect_res.deinit();
  unit_res.deinit();
  unit_script_res.deinit();
  upgrade_res.deinit();
  drop_item_res.deinit();
  item_res.deinit();
  race_res.deinit();
  animation_res.deinit();
  model_res.deinit();
  game_set.free();
}

void print_model(const ModelRecord& r) {
  // The group and effect lookups can give null, which prints as "-".
  const AnimGroup* group = animation_res.group(r.anim_group);
  const TextureEffectRecord* effect = texture_effect_res.record(r.effect);
  std::printf("model %d: %s  dir \"%s\"  file \"%s\"  kind %c  group %s  effect %s\n", r.recno, r.full_name,
              r.dir, r.file, r.kind, group ? group->name : "-", effect ? effect->name : "-");
  for (const ModelMorph& m : r.morphs)
    std::printf("  morph %s  data \"%s\"  animation \"%s\"\n", m.name, m.data_name, m.animation_name);
}

}  // namespace

int dump_models(int argc, char**) {
  if (argc != 0) return 2;
  game_set.init();
  const int set = game_set.find("STD");
  if (!set) {
    std::fprintf(stderr, "tess_dump: no game set named STD (RESOURCE\\STD.SET)\n");
    game_set.free();
    return 1;
  }
  game_set.select(set);
  load_tables();
  std::printf("%d models\n", model_res.count());
  for (int n = 1; n <= model_res.count(); ++n) print_model(*model_res[n]);
  free_tables();
  return 0;
}
