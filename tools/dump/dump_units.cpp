/*
 * Prints unit types, recruit lists, upgrades, gameplay settings, animation groups and animation
 * scripts as text. The commands run from main's table and answer its exit codes: 0 for done, 1 for
 * missing data and 2 for wrong arguments, on which main prints the usage. Apart from
 * dump_gameplay, which reads one settings file, they go through open_std, load the tables they
 * need, print the records by number from 1 and unload again. The tables are globals, and some look
 * names up in others while loading, so the order of the init calls matters.
 */
#include "tools/dump/dump_units.h"

#include <cstdio>
#include <cstring>

#include "ai/unit_script_res.h"
#include "control/char_move_settings.h"
#include "data/drop_item_res.h"
#include "data/item_res.h"
#include "data/model_res.h"
#include "data/race_res.h"
#include "data/recruit_res.h"
#include "foundation/game_set.h"
#include "game/game_play_res.h"
#include "media/sound_res.h"
#include "tools/dump/dump_commands.h"
#include "units/anim_res.h"
#include "units/anim_scr_res.h"
#include "units/unit_constants.h"
#include "units/unit_res.h"
#include "units/units_imports.h"
#include "units/upgrade_res.h"
#include "world/particle_emitter_res.h"

namespace {

// Selects the game set the tables are then read from. On failure the set list is already freed, so
// the caller just returns 1; on success the caller owes a game_set.free, which free_unit_tables
// does for those that use it.
bool open_std() {
  game_set.init();
  const int set = game_set.find("STD");
  if (!set) {
    std::fprintf(stderr, "tess_dump: no game set named STD (RESOURCE\\STD.SET)\n");
    game_set.free();
    return false;
  }
  game_set.select(set);
  return true;
}

// An id without a record gives a dash, so callers can pass a field on without testing it first.
const char* item_name(int16_t id) {
  const ItemInfo* info = item_res[id];
  return info ? info->name : "-";
}

const char* model_name(int32_t n) {
  const ModelRecord* r = model_res[n];
  return r ? r->full_name : "-";
}

const char* group_name(int32_t n) {
  const AnimGroup* g = animation_res.group(n);
  return g ? g->name : "-";
}

// The tables the unit types name, loaded in the game's order.
void load_unit_tables() {
  // Items come before the drop lists, whose loader gets a lookup into item_res and would find no
  // names in an empty table.
  race_res.init();
  item_res.init();
  ItemLookup items;
  items.find = [](const char* name) { return item_res.find(name); };
  drop_item_res.init(items);
  upgrade_res.init();
  model_res.init();
  animation_res.init();
  // The unit types find their AI scripts in the unit AI's table, as the game's do.
  unit_script_res.init();
  // The hook has to be in place, and the script table filled, before unit_res.init runs, because
  // the unit types turn script names into numbers while they load.
  units_imports.find_unit_script = [](const char* name) { return unit_script_res.find(name); };
  unit_res.init();
}

// Unloads in the reverse of the loading order, so a table goes before those it was resolved
// against. It also frees the game set, which makes it the counterpart of open_std and
// load_unit_tables together.
void free_unit_tables() {
  unit_res.deinit();
  unit_script_res.deinit();
  animation_res.deinit();
  model_res.deinit();
  upgrade_res.deinit();
  drop_item_res.deinit();
  item_res.deinit();
  race_res.deinit();
  game_set.free();
}

// Needs what load_unit_tables loads, since the numbers in the type are turned back into names
// through those tables.
void print_type(const UnitType& t) {
  std::printf("type %d: %s  class %s  rank %s  kind %s  body %d  gender %c%s\n", t.recno, t.name,
              unit_class_name(t.unit_class), unit_rank_name(t.rank), unit_kind_name(t.kind), t.body,
              t.gender ? t.gender : '-', t.is_hero ? "  hero" : "");
  std::printf("  display \"%s\"  short \"%s\"  icon \"%s\"  code \"%s\"  extra \"%s\"\n", t.display_name,
              t.short_name, t.icon_key, t.short_code, t.extra_text);
  // The bound is inclusive: slot 0 is the type's own model and the extra variants follow it, so a
  // count of 0 still prints one model and a count of 2 prints slots 0, 1 and 2.
  for (int v = 0; v <= t.extra_variant_count; ++v)
    std::printf("  model %d: %s (record %d, group %s)\n", v, model_name(t.models[v]), t.models[v],
                group_name(t.anim_entries[v]));
  std::printf("  alternate %s (group %s)  extra %s\n", model_name(t.alt_model), group_name(t.alt_anim_entry),
              model_name(t.extra_model));
  std::printf("  height %d  triggers 0x%X  ai script %d every %d ms  value %d  race %s\n", t.height,
              t.trigger_mask, t.ai_script, t.ai_interval, t.unit_value, t.race ? race_res[t.race].code : "-");
  std::printf("  speeds %g %g %g %g %g\n", double(t.move_speed[0]), double(t.move_speed[1]),
              double(t.move_speed[2]), double(t.move_speed[3]), double(t.move_speed[4]));
  std::printf("  hit points %d  energy %d  lives %d  worth %d  cost %d  siege cost %d\n", t.hit_points,
              t.energy_points, t.extra_lives, t.exp_worth, t.cost, t.siege_cost);
  // List number 0 means the type has no upgrade list, and the null then prints as a dash. The drop
  // list below follows the same rule.
  const UnitUpgradeListRes* list =
      t.upgrade_list ? upgrade_res.get_unit_upgrade_list_res(t.upgrade_list) : nullptr;
  std::printf("  upgrades %s  armour %d  armour item %s  drop list %s\n", list ? list->name : "-", t.armour,
              item_name(t.armour_item), t.drop_list ? drop_item_res[t.drop_list].name : "-");
  std::printf("  hands %s %s  ammunition %s  two-handed %s\n", item_name(t.hand_items[0]),
              item_name(t.hand_items[1]), item_name(t.ammo_item), item_name(t.two_hand_item));
  std::printf("  strength %d  dexterity %d  defense %d  leadership %d  level %d\n", t.strength, t.dexterity,
              t.defense, t.leadership, t.level);
  std::printf("  abilities");
  for (int16_t a : t.abilities) std::printf(" %d", a);
  std::printf("\n  values");
  for (int16_t p : t.unit_params) std::printf(" %d", p);
  std::printf("\n");
  // The shape decides how many floats are meaningful: 4 for a sphere, 6 for a box, 5 for a
  // cylinder and 0 for no shape. In that last case the pointer below falls through to the
  // cylinder's values, but the loop never reads them.
  const int n = t.shape == SHAPE_SPHERE ? 4 : t.shape == SHAPE_BOX3D ? 6 : t.shape == SHAPE_CYLINDER ? 5 : 0;
  const float* values = t.shape == SHAPE_SPHERE ? t.sphere : t.shape == SHAPE_BOX3D ? t.box : t.cylinder;
  // Indexed by the shape value itself, so the order of the names has to follow the order of the
  // SHAPE_ constants.
  static const char* const shapes[] = {"None", "Sphere", "Box3d", "Cylinder"};
  std::printf("  shape %s", shapes[t.shape]);
  for (int i = 0; i < n; ++i) std::printf(" %g", double(values[i]));
  std::printf("\n");
  // Crew slots are stored from 0 but printed from 1.
  for (int i = 0; i < t.crew_slot_count(); ++i) {
    const CrewSlot& c = t.crew[static_cast<size_t>(i)];
    std::printf("  crew %d: at %g %g %g facing %g role %d item %s\n", i + 1, double(c.pos[0]),
                double(c.pos[1]), double(c.pos[2]), double(c.facing), c.role, item_name(c.item));
  }
}

}  // namespace

int dump_units(int argc, char**) {
  if (argc != 0) return 2;
  if (!open_std()) return 1;
  load_unit_tables();
  std::printf("%d unit types\n", unit_res.count());
  for (int i = 1; i <= unit_res.count(); ++i) print_type(*unit_res[i]);
  free_unit_tables();
  return 0;
}

// The recruit lists name their units, and the lookup passed to init turns those names into unit
// type numbers. The unit tables therefore have to be loaded first, and the recruit lists are
// dropped before them.
int dump_recruits(int argc, char**) {
  if (argc != 0) return 2;
  if (!open_std()) return 1;
  load_unit_tables();
  recruit_res.init([](const char* name) { return static_cast<int16_t>(unit_res.find(name)); });
  std::printf("%d recruit lists\n", recruit_res.count());
  for (int i = 1; i <= recruit_res.count(); ++i) {
    const RecruitRecord& r = recruit_res[i];
    std::printf("list %d: \"%s\", location \"%s\", level %d, population %d, value %g\n", r.recno, r.name,
                r.location, r.level, r.population, double(r.value));
    for (const RecruitUnit& u : r.units) {
      // Type number 0 stands for no unit type; the line is still printed, with a dash for the
      // name, so the entry stays visible.
      const UnitType* t = u.unit_type ? unit_res[u.unit_type] : nullptr;
      std::printf("  %s: type %d, value %g, number %d\n", t ? t->name : "-", u.unit_type, double(u.value),
                  u.number);
    }
  }
  recruit_res.deinit();
  free_unit_tables();
  return 0;
}

// Needs no table but the upgrades themselves, so it skips load_unit_tables and frees the game set
// on its own.
int dump_upgrades(int argc, char**) {
  if (argc != 0) return 2;
  if (!open_std()) return 1;
  upgrade_res.init();
  std::printf("%d upgrades\n", upgrade_res.count());
  for (int i = 1; i <= upgrade_res.count(); ++i) {
    const Upgrade* u = upgrade_res.get(i);
    std::printf("upgrade %d: %s  type %d%s  text \"", u->recno, u->name, u->type,
                upgrade_res.is_skill(i) ? " (skill)" : "");
    // The text goes through print_bytes because it may hold bytes outside ASCII: 0xE9 comes out as
    // the UTF-8 pair C3 A9, and control bytes and backslashes as hexadecimal escapes.
    print_bytes(u->text, static_cast<int>(std::strlen(u->text)));
    std::printf("\"  combos \"%s\" \"%s\" \"%s\"  level %d  code \"%s\"  cost %d  needs \"%s\"\n",
                u->combo_codes[0], u->combo_codes[1], u->combo_codes[2], u->level, u->code, u->cost,
                u->prerequisite);
  }
  std::printf("%d unit upgrade lists\n", upgrade_res.list_count());
  for (int i = 1; i <= upgrade_res.list_count(); ++i) {
    const UnitUpgradeListRes* l = upgrade_res.get_unit_upgrade_list_res(i);
    std::printf("list %d: %s  table %s  %d entries\n", l->recno, l->name, l->table, l->entry_count());
    // An entry whose upgrade number is 0 has no upgrade to take a name from, so it must not reach
    // upgrade_res.get.
    for (const UnitUpgradeListEntryRes& e : l->entries)
      std::printf("  level %d: %s\n", e.level,
                  e.upgrade ? upgrade_res.get(e.upgrade)->name : "(unknown: never learned)");
  }
  upgrade_res.deinit();
  game_set.free();
  return 0;
}

// Reads its own settings file and no game set, so open_std is not called. The section's raw values
// are printed beside the numbers that the unit constants' converters make of them.
int dump_gameplay(int argc, char** argv) {
  if (argc != 1) return 2;
  const char* section = argv[0];
  game_play_res.init("RESOURCE\\GAMEPLAY.RES", 0);
  const GamePlaySection* s = game_play_res.find_section(section);
  if (!s) {
    std::printf("tess_dump: RESOURCE\\GAMEPLAY.RES has no section %s\n", section);
    game_play_res.free();
    return 1;
  }
  std::printf("section %s: %d keys\n", section, s->line_count);
  int count = 0;
  // The call fills count with the number of rows in the table, which bounds the inner loop below.
  const UnitConstant* table = unit_constant_table(count);
  // Each key is compared with the whole constant table by section and key, both exact in case. A
  // key without a match prints its text alone; a match adds an arrow and the converted value.
  for (int i = 0; i < s->line_count; ++i) {
    const GamePlayLine& line = *s->lines[i];
    std::printf("%-8s \"", line.key);
    print_bytes(line.value, static_cast<int>(std::strlen(line.value)));
    std::printf("\"");
    // What the unit constants' loader makes of it.
    for (int c = 0; c < count; ++c)
      if (!std::strcmp(table[c].section, section) && !std::strcmp(table[c].key, line.key)) {
        // The converter follows the constant's declared type, not the look of the text, so the
        // same text can print differently under another type.
        if (table[c].type == UnitConstant::FLOAT)
          std::printf(" -> %g", double(unit_constant_real(line.value)));
        else
          std::printf(" -> %d%s", unit_constant_integer(line.value, table[c].type),
                      table[c].type == UnitConstant::I16 ? " (i16)" : "");
      }
    std::printf("\n");
  }
  game_play_res.free();
  return 0;
}

namespace {

const char* text_or_dash(const char* text) {
  return text && text[0] ? text : "-";
}

// Prints one record over three lines, with i as its number within the group, counted from 1.
void print_record(int32_t i, const AnimGroupEntry& r) {
  const char* action = anim_action::name(r.action);
  // Declared outside the block because action may point at it until the printf below. Sixteen
  // bytes hold "EXTRA", ten digits and the terminator, enough for the largest 32-bit code.
  char extra[16];
  if (!action && r.action >= anim_action::EXTRA) {
    std::snprintf(extra, sizeof extra, "EXTRA%d", r.action - anim_action::EXTRA);
    action = extra;
  }
  // A zero mark or chain byte prints as a space, since %c would otherwise put a zero byte into the
  // output.
  std::printf("  %d: %s %d  %s  stance %s  mood %s  combo \"%s\"  mark '%c'  chain '%c'\n", i,
              text_or_dash(action), r.action, r.jump ? "JUMP" : "STAND",
              text_or_dash(anim_stance::name(r.stance)), text_or_dash(anim_mood::name(r.mood)), r.combo,
              r.available ? r.available : ' ', r.chain ? r.chain : ' ');
  std::printf("     energy %d  damage %d  blend %d  combo times %d %d  file %s entry %d  id %s  script %d\n",
              r.energy_cost, r.damage, r.blend_ms, r.combo_time1, r.combo_time2, text_or_dash(r.file),
              r.anim_entry, text_or_dash(r.action_id), r.event_script);
  std::printf("     sound 1 %s (%d) at %d  sound 2 %s (%d) at %d  final %d\n", text_or_dash(r.sound1_name),
              r.sound1, r.sound1_delay, text_or_dash(r.sound2_name), r.sound2, r.sound2_delay, r.final_flag);
}

}  // namespace

int dump_groups(int argc, char** argv) {
  if (argc > 1) return 2;
  if (!open_std()) return 1;
  // The sounds come first: the group rows turn sound names into indexes while animation_res loads.
  sound_res.init();
  animation_res.init();
  int code = 0;
  if (argc == 0) {
    std::printf("%d animation groups, %d animation files\n", animation_res.group_count(),
                animation_res.entry_count());
    for (int32_t n = 1; n <= animation_res.group_count(); ++n) {
      const AnimGroup* g = animation_res.group(n);
      std::printf("group %d: %s  table %s  %d records\n", g->index, g->name, g->table, g->record_count());
    }
    for (int32_t n = 1; n <= animation_res.entry_count(); ++n)
      std::printf("file %d: %s%s\n", n, animation_res[n]->directory, animation_res[n]->name);
  } else if (AnimGroup* g = animation_res.group(animation_res.find_pack_entry(argv[0]))) {
    std::printf("group %d: %s  table %s  %d records\n", g->index, g->name, g->table, g->record_count());
    for (int32_t i = 1; i <= g->record_count(); ++i) print_record(i, *(*g)[i]);
  } else {
    // Reached when group gives null for the number find_pack_entry answered. The code is set
    // instead of returned, so the unloading below runs on this path too.
    std::fprintf(stderr, "tess_dump: no animation group named %s\n", argv[0]);
    code = 1;
  }
  animation_res.deinit();
  sound_res.deinit();
  game_set.free();
  return code;
}

namespace {

void print_script(const AnimScrRecord& r) {
  std::printf("script %d: %s\n", r.recno, text_or_dash(r.code));
  std::printf("  hit %d..%d ms  range %d  force from %d ms  vertical %d..%d  horizontal %d..%d\n",
              r.start_time, r.end_time, r.range, r.start_force_time, r.start_vertical_angle,
              r.end_vertical_angle, r.start_horizontal_angle, r.end_horizontal_angle);
  std::printf("  gravity %g  forces %d %d  sound %s  emitter %d  ground %d\n", double(r.gravity_level),
              r.attack_force, r.vertical_attack_force, text_or_dash(r.sound_script), r.emitter_flag,
              r.ground_effect);
  // Unused slots are skipped but keep their number, so the third slot prints as 3 even when the
  // second is empty.
  for (int s = 0; s < AnimScrRecord::SLOTS; ++s) {
    if (!r.slot_used(s)) continue;
    // The emitter number may have no record; the slot then still prints, with a dash for its
    // script.
    const ParticleEmitterRes::Record* p = particle_emitter_res.record(r.effect_emitters[s]);
    std::printf(
        "  slot %d: %s  delay %d  duration %d  interval %d  offset %g %g %g  attach %d  spare %d  "
        "script %s\n",
        s + 1, r.effect_names[s], r.start_delays[s], r.durations[s], r.min_intervals[s],
        double(r.offsets[s][0]), double(r.offsets[s][1]), double(r.offsets[s][2]), r.attach_modes[s],
        r.unread[s], p ? p->file_name : "-");
  }
  if (r.attached_model)
    std::printf("  attached %s  action %s  kind %c\n", model_name(r.attached_model),
                text_or_dash(r.attached_action), r.attached_kind ? r.attached_kind : '-');
}

}  // namespace

int dump_animscr(int argc, char**) {
  if (argc != 0) return 2;
  if (!open_std()) return 1;
  // The models and emitters are loaded because print_script turns model and emitter numbers into
  // names through them.
  model_res.init();
  particle_emitter_res.init();
  animation_script_res.init();
  std::printf("%d animation event scripts\n", animation_script_res.count());
  for (int32_t i = 1; i <= animation_script_res.count(); ++i) print_script(*animation_script_res[i]);
  animation_script_res.deinit();
  particle_emitter_res.deinit();
  model_res.deinit();
  game_set.free();
  return 0;
}
