// The command mode's spoken answers: every selection and order is acknowledged by a line of the
// sound table named "RTS" + the speaker's voice key + a three-digit cue. The voice keys serve the
// units' own lines too.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "control/player_controller.h"
#include "foundation/misc.h"
#include "media/sound_man.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

namespace {

// The named heroes' types and their keys.
constexpr struct {
  // Matched without regard to letter case, so the entry written in small letters works like the
  // others.
  const char* type;
  // Each key brings its own underscore at both ends, so the name parts join without a separator:
  // "RTS" + "_ZERA_" + "008" gives "RTS_ZERA_008".
  const char* key;
} HERO_KEYS[] = {{"ZERA_OF_VOL", "_ZERA_"},
                 {"BRUL_DE_KOVS", "_KOVS_"},
                 {"KORLEM", "_KORLEM_"},
                 {"QUELDAN7", "_TOVRAND_"},
                 {"MIRVALD", "_MIRVALD_"},
                 {"BELMOR", "_BELMORS_"},
                 {"borven_de_quarmelin", "_QUARMELIN_"}};

// The soldiers' keys by unit type class; null for the classes that have none.
const char* class_key(int16_t unit_class) {
  switch (unit_class) {
    case UNIT_LIGHT_INFANTRY:
      return "_LTINF_";
    case UNIT_HEAVY_INFANTRY:
      return "_HVINF_";
    case UNIT_POLEMAN:
      return "_POLE_";
    case UNIT_MACEMAN:
      return "_MACE_";
    case UNIT_ARCHER:
      return "_ARCHER_";
    case UNIT_CROSSBOW_MAN:
      return "_CROSS_";
    case UNIT_SIEGE_WEAPON:
      return "_SIEGE_";
    default:
      return nullptr;
  }
}

// Record numbers start at 1; zero, negative numbers and numbers past the array's size give null,
// so callers must test the result.
Unit* unit_at(int32_t recno) {
  return recno > 0 && recno <= unit_array.size() ? unit_array[recno] : nullptr;
}

bool is_officer(const Unit& u) {
  return u.rank == RANK_GENERAL || u.rank == RANK_KING;
}

bool is_engine(const Unit& u) {
  const UnitType* t = unit_res[u.unit_type];
  return t && t->unit_class == UNIT_SIEGE_WEAPON;
}

// A unit without a key gives an empty string, because a std::string must not be built from null.
std::string key_of(int32_t recno) {
  const char* k = PlayerController::rts_voice_key(recno);
  return k ? k : "";
}

// A number drawn from a..b, both ends included, as decimal text (three digits with `wide`).
std::string drawn(int a, int b, bool wide = false) {
  // The wide form is for ranges that cross from one digit to two: 8..10 gives "008", "009" or
  // "010". The plain form suits ranges of one width, whose callers write the leading zeros
  // themselves, as in "00" + 2..4 or "0" + 11..13.
  char text[16];
  std::snprintf(text, sizeof text, wide ? "%03d" : "%d", misc.random_int(a, b));
  return text;
}

using Event = PlayerController::RtsVoiceEvent;

// The cue a hero uses when he answers for a larger group. Events without a case of their own, the
// move order among them, share "003".
const char* hero_cue(Event e) {
  switch (e) {
    case PlayerController::VOICE_CLICK:
      return "008";
    case PlayerController::VOICE_BOX:
      return "002";
    case PlayerController::VOICE_REFUSE:
    case PlayerController::VOICE_REFUSE_MOVE:
      return "015";
    default:
      return "003";
  }
}

// The answer of a group without a single spokesman: each kind of event has three lines, and one is
// drawn on every call, so two calls with the same event may differ.
std::string troop_line(Event e) {
  switch (e) {
    case PlayerController::VOICE_CLICK:
    case PlayerController::VOICE_BOX:
      return "RTS_LTINF_00" + drawn(2, 4);
    case PlayerController::VOICE_MOVE:
      return "RTS_LTINF_00" + drawn(5, 7);
    case PlayerController::VOICE_REFUSE:
    case PlayerController::VOICE_REFUSE_MOVE:
      return "RTS_LTINF_0" + drawn(11, 13);
    default:
      return "RTS_LTINF_" + drawn(8, 10, true);
  }
}

}  // namespace

// Officers are found by type name and soldiers by class. An officer whose type is not in the hero
// table gets null even when his class has a key, and so does any rank outside infantry to captain.
const char* PlayerController::rts_voice_key(int32_t recno) {
  const Unit* u = unit_at(recno);
  const UnitType* t = u ? unit_res[u->unit_type] : nullptr;
  if (!t) return nullptr;
  if (is_officer(*u)) {
    for (const auto& k : HERO_KEYS)
      if (strcasecmp(t->name, k.type) == 0) return k.key;
    return nullptr;
  }
  if (u->rank < RANK_INFANTRY || u->rank > RANK_CAPTAIN) return nullptr;
  return class_key(t->unit_class);
}

// Builds the name in two stages: first the answer of the group as a whole, then, for a group of
// exactly one, that unit's own line in its place. The result may be empty, which rts_play_voice
// takes as silence.
std::string PlayerController::rts_voice_line(RtsVoiceEvent e) const {
  const int g = current_group < GROUPS ? current_group : 0;
  // The stored count is capped so that the loops below stay inside the group's array.
  const int n = std::min<int>(group_count[g], GROUP_SIZE);
  if (e == VOICE_ATTACK_ITEM) {
    // Any group that is not exactly one existing unit answers an item attack with a troop line,
    // whoever is in it.
    const Unit* u = n == 1 ? unit_at(groups[g][0]) : nullptr;
    if (!u) return "RTS_LTINF_00" + drawn(8, 9);
    if (is_officer(*u)) return "RTS" + key_of(u->recno) + "005";
    if (is_engine(*u)) return u->crew_complete(2) ? "RTS_LTINF_00" + drawn(5, 7) : "RTS_SIEGE_006";
    // A lone soldier who is neither officer nor siege weapon says nothing here.
    return "";
  }
  // The first living hero speaks for the group when he is its only one.
  std::string name = "RTS";
  int heroes = 0;
  for (int k = 0; k < n; ++k) {
    const Unit* u = unit_at(groups[g][k]);
    if (!u || u->is_dead() || !is_officer(*u)) continue;
    // Only the first hero is written into the name, but the counting goes on: with two heroes the
    // count ends at 2 and the name is dropped below.
    if (heroes++ == 0) name += key_of(u->recno) + hero_cue(e);
  }
  if (heroes != 1) name = troop_line(e);
  if (n != 1) return name;

  const Unit* u = unit_at(groups[g][0]);
  const bool order = e != VOICE_CLICK && e != VOICE_BOX;
  // With no unit behind the record, an order keeps the troop line chosen above.
  if (!u && order) return name;
  const std::string own = "RTS" + key_of(groups[g][0]);
  const bool hero = u && is_officer(*u), engine = u && is_engine(*u);
  switch (e) {
    case VOICE_CLICK:
    case VOICE_BOX:
      if (hero) return own + "008";
      return engine ? "RTS_LTINF_001" : own + "001";
    case VOICE_MOVE:
      name = hero ? own + "003" : "RTS_LTINF_00" + drawn(5, 7);
      // Tested after the hero choice so that a siege weapon's line replaces it; which one depends
      // on its crew.
      if (engine) name = u->crew_complete(1) ? "RTS_SIEGE_003" : "RTS_SIEGE_005";
      return name;
    case VOICE_REFUSE:
    case VOICE_REFUSE_MOVE:
      name = hero ? own + "015" : own + "0" + drawn(11, 13);
      // Only a refused move has a special siege line; for other refusals the weapon keeps its own
      // key with 011 to 013.
      if (engine && e == VOICE_REFUSE_MOVE) name = "RTS_SIEGE_004";
      return name;
    default:
      name = hero ? own + "003" : own + drawn(8, 10, true);
      if (engine) name = u->crew_complete(2) ? troop_line(e) : "RTS_SIEGE_005";
      return name;
  }
}

std::string PlayerController::rts_join_line(int32_t leader) {
  const Unit* l = unit_at(leader);
  return "RTS" + key_of(leader) + (l && l->rank >= RANK_GENERAL ? "012" : "005");
}

// Below general the answer is one of the three troop move lines. From general up the follower
// speaks with his own key: cue 014 when the followed unit is of the one type named here, 013
// otherwise, also when that unit does not exist.
std::string PlayerController::rts_follow_line(int32_t follower, int32_t followed) {
  const Unit* f = unit_at(follower);
  if (!f || f->rank < RANK_GENERAL) return "RTS_LTINF_00" + drawn(5, 7);
  const Unit* h = unit_at(followed);
  const UnitType* t = h ? unit_res[h->unit_type] : nullptr;
  return "RTS" + key_of(follower) + (t && strcasecmp(t->name, "QUELDAN7") == 0 ? "014" : "013");
}

// The flag matters only for a unit that is_hero_unit accepts; others get "002" either way.
std::string PlayerController::rts_hero_line(int32_t unit, bool second) {
  return "RTS" + key_of(unit) + (second && is_hero_unit(unit) ? "001" : "002");
}

void PlayerController::rts_play_voice(const char* name) {
  if (name && *name) sound_man.play_sound(name);
}

void PlayerController::rts_voice_select() {
  rts_play_voice(rts_voice_line(VOICE_CLICK).c_str());
}

void PlayerController::rts_voice_box_select() {
  // Fetched once and kept: a second call could draw another number, and the line tested would not
  // be the line played.
  const std::string name = rts_voice_line(VOICE_BOX);
  // Not over itself, nor over the click line of the hero who speaks it.
  const int g = current_group < GROUPS ? current_group : 0;
  std::string click;
  // Stops at the first living officer. With one hero in a larger group, his box line ends in 002
  // and his click line in 008, so both names have to be tested.
  for (int k = 0; k < std::min<int>(group_count[g], GROUP_SIZE) && click.empty(); ++k)
    if (const Unit* u = unit_at(groups[g][k]); u && !u->is_dead() && is_officer(*u))
      click = "RTS" + key_of(u->recno) + "008";
  if (sound_man.is_sound_playing(name.c_str()) ||
      (!click.empty() && sound_man.is_sound_playing(click.c_str())))
    return;
  rts_play_voice(name.c_str());
}

void PlayerController::rts_voice_move() {
  rts_play_voice(rts_voice_line(VOICE_MOVE).c_str());
}

void PlayerController::rts_voice_refuse() {
  rts_play_voice(rts_voice_line(VOICE_REFUSE).c_str());
}

void PlayerController::rts_voice_refuse_move() {
  rts_play_voice(rts_voice_line(VOICE_REFUSE_MOVE).c_str());
}

void PlayerController::rts_voice_attack_unit() {
  rts_play_voice(rts_voice_line(VOICE_ATTACK_UNIT).c_str());
}

void PlayerController::rts_voice_attack_item() {
  rts_play_voice(rts_voice_line(VOICE_ATTACK_ITEM).c_str());
}

void PlayerController::rts_voice_man() {
  rts_play_voice(misc.random_int(0, 1) == 1 ? "RTS_SIEGE_001" : "RTS_SIEGE_002");
}

void PlayerController::rts_voice_join(int32_t leader) {
  rts_play_voice(rts_join_line(leader).c_str());
}

// A unit told to follow itself stays silent.
void PlayerController::rts_voice_follow(int32_t follower, int32_t followed) {
  if (follower != followed) rts_play_voice(rts_follow_line(follower, followed).c_str());
}

void PlayerController::rts_voice_nothing_done() {
  rts_play_voice(("RTS_LTINF_0" + drawn(11, 13)).c_str());
}

void PlayerController::rts_voice_release() {
  rts_play_voice("RTS_SIEGE_007");
}

void PlayerController::rts_voice_hero(int32_t unit, bool second) {
  rts_play_voice(rts_hero_line(unit, second).c_str());
}
