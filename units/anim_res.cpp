/*
 * Loads animation groups and shares the animations their records name. AnimRes::init reads the
 * group table, and each group's rows then find or add entries in the shared cache, without reading
 * any animation yet. The first reference to a group loads its animations and event scripts, either
 * at once through acquire or in slices through request and repeated load_step calls; the last
 * release lets them go. For certain actions the root bone's horizontal movement is moved out of
 * the keys into a RootMotionTrack. Group, record, entry and action numbers count from 1, with 0
 * for none.
 */
#include "units/anim_res.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "data/table_columns.h"
#include "foundation/async_reader.h"
#include "foundation/error_reporter.h"
#include "foundation/file_mem.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"
#include "media/sound_res.h"
#include "models/anim_def.h"
#include "models/bone_tree.h"
#include "platform/os/os_completion.h"
#include "units/anim_scr_res.h"

AnimRes animation_res;

namespace {

// A loose file under the entry's directory wins over these packs, as find_source decides.
constexpr const char* AM2_PACK = "RESOURCE\\ANIM_AM2.RES";
constexpr const char* AM3_PACK = "RESOURCE\\ANIM_AM3.RES";
constexpr const char* ANIM_DIR = "ANIM\\";

// The position of a name is its action code, so inserting one in the middle would shift the codes
// of all that follow.
constexpr const char* ACTION_NAMES[anim_action::NAMED] = {
    "DEFAULT",  "IDLE",     "IDLE2",    "IDLE3",    "IDLE_BAT", "IDLEUP",   "IDLEDN",  "IDLE_T",   "JATTBI",
    "TIPTOE",   "WALK",     "RUN",      "T_LEFT",   "T_RIGHT",  "MOVE_L",   "MOVE_R",  "MOVE_B",   "MOVE_FL",
    "MOVE_FR",  "MOVE_BL",  "MOVE_BR",  "JUMP_B",   "JUMP_R",   "JUMP_L",   "DOWN",    "JATTBD",   "UP",
    "CHAIN",    "ATTACK",   "JATTACKB", "ENGATK",   "ENGATK2",  "ENGATK3",  "ENGATK4", "DOWNATK",  "ATTACKED",
    "ATTKED2",  "ATTKEDR",  "BATTKED",  "LATTKED",  "RATTKED",  "DNATKED",  "DIE",     "GUARD1",   "GUARD2",
    "GUARDR",   "BACK",     "CLIMB",    "SHTLOAD",  "SHTLOADC", "SHTLOAD2", "SHTOUT",  "SHTOUT2",  "SHTOUTC",
    "SHTIDLE",  "SHTIDLEC", "SHTOUTH",  "SHTIDLEH", "THROW",    "THROWN",   "STANDUP", "DIZZY",    "STOP",
    "STOP_B",   "KNOCKDN",  "KNOCKDN2", "KNOCKDN3", "H_IDLE",   "H_WALK",   "H_BACK",  "H_RUN",    "H_STOP_B",
    "H_STOP",   "H_ATTACK", "H_HITED",  "H_BHITED", "H_LHITED", "H_RHITED", "H_DROP",  "H_MNT_L",  "H_MNT_R",
    "H_DMNT_L", "H_DMNT_R", "RUSH",     "PUSH",     "PUSH2",    "PUSH_L",   "PUSH_R",  "BATTER_C", "C_IDLE_A",
    "C_IDLE_B", "C_DN_AB",  "C_DN_AS",  "C_DN_BA",  "C_DN_CA",  "C_DN_CB",  "C_DN_SC", "C_UP_AB",  "C_UP_AC",
    "C_UP_BA",  "C_UP_BC",  "C_UP_CS",  "C_UP_SA",  "C_DROP",   "CA_IDLE",  "CA_RUN",  "CA_WALK"};

constexpr const char* STANCE_NAMES[anim_stance::COUNT] = {
    "DEFAULT", "1SWORD", "2SWORD", "2HAMMER", "2SPEAR", "2STAFF", "2FLAIL", "BOW", "CROSSBOW", "SHIELD"};

constexpr const char* MOOD_NAMES[anim_mood::COUNT] = {
    "DEFAULT",  "TIRED",  "HAPPY",  "POISON", "CAMP",   "CANNON", "FAUCONN",  "BOMBARD",
    "CROSSBOW", "SIEGET", "TREB_L", "TREB_R", "TREB_F", "BATTER", "BATTER_L", "BATTER_R"};

// Answers the position of an exact, case-sensitive match, or -1 for null or unknown text.
int32_t parse_name(const char* text, const char* const* names, int32_t count) {
  if (!text) return -1;
  // Null names are skipped, because an array with fewer names than its declared size is filled up
  // with nulls.
  for (int32_t i = 0; i < count; ++i)
    if (names[i] && std::strcmp(text, names[i]) == 0) return i;
  return -1;
}

char fold(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Compares at most n characters, ignoring ASCII case, and stops at a shared end. With n = 6, "ab"
// equals "AB", while "AB" and "ABC" differ at the third character, where one has its terminator.
bool equal_fold_n(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
    if (!a[i]) return true;
  }
  return true;
}

// p' = p x m, row vector.
D3DVECTOR transform(const D3DVECTOR& p, const D3DMATRIX& m) {
  return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
          p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
          p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

// Releasing what holds no reference: the count stays 0 and the first time says so.
int32_t refuse_release(uint8_t& warned, const char* what, const char* name) {
  // The flag belongs to the caller's object, so each object reports once however often the surplus
  // release is repeated.
  if (!warned) error_reporter.note("%s %s released without a reference", what, name);
  warned = 1;
  return 0;
}

}  // namespace

// ---- names

const char* anim_action::name(int32_t code) {
  return code >= 0 && code < NAMED ? ACTION_NAMES[code] : nullptr;
}

// Tells for which actions prepare_bone_track is run. For the others the root bone keeps its
// movement in the animation's own keys.
bool anim_action::has_motion_track(int32_t code) {
  switch (code) {
    case JUMP_B:
    case JUMP_R:
    case JUMP_L:
    case CHAIN:
    case ATTACK:
    case JATTACKB:
    case ENGATK:
    case ENGATK + 1:
    case ENGATK + 2:
    case ENGATK4:
    case DOWNATK:
    case ATTACKED:
    case ATTACKED + 1:
    case ATTKEDR:
    case THROW:
    case THROWN:
    case STANDUP:
    case RUSH:
      return true;
    default:
      return false;
  }
}

const char* anim_stance::name(int32_t code) {
  return code >= 0 && code < COUNT ? STANCE_NAMES[code] : nullptr;
}

const char* anim_mood::name(int32_t code) {
  return code >= 0 && code < COUNT ? MOOD_NAMES[code] : nullptr;
}

// A known name must match in exact case; just the EXTRA form is folded. "EXTRA12" gives EXTRA + 12
// and "extra" gives EXTRA + 0, but "walk" gives -1. "MYEXTRA7" gives EXTRA + 0, as its sixth
// character is no digit.
int32_t AnimGroup::parse_action(const char* text) {
  if (!text) return -1;
  const int32_t exact = parse_name(text, ACTION_NAMES, anim_action::NAMED);
  if (exact >= 0) return exact;
  std::string upper(text);
  for (char& c : upper) c = fold(c);
  if (upper.find("EXTRA") == std::string::npos) return -1;
  // The number starts at the sixth character, wherever "EXTRA" stands; digits only, held below
  // the largest code.
  int64_t n = 0;
  // The limit is applied after every digit, so a long run of digits can neither overflow n nor
  // push the sum below past INT32_MAX.
  for (size_t i = 5; i < upper.size() && upper[i] >= '0' && upper[i] <= '9'; ++i)
    n = std::min<int64_t>(n * 10 + (upper[i] - '0'), INT32_MAX - anim_action::EXTRA);
  return anim_action::EXTRA + int32_t(n);
}

int32_t AnimGroup::parse_stance(const char* text) {
  return parse_name(text, STANCE_NAMES, anim_stance::COUNT);
}

int32_t AnimGroup::parse_mood(const char* text) {
  return parse_name(text, MOOD_NAMES, anim_mood::COUNT);
}

int32_t AnimGroup::parse_jump_flag(const char* text) {
  return text && std::strcmp(text, "JUMP") == 0 ? 1 : 0;
}

// ---- the group's records

void AnimGroup::init(const char* table_name) {
  // Reads the records but loads no animation. A table that is missing or has the wrong layout
  // leaves an empty group, which still counts as initialised.
  deinit();
  ref_count = 0;
  load(table_name);
  initialised = 1;
}

// Drops the records without giving back what they hold; AnimRes::deinit destroys the cache entries
// right after it has done this for the groups.
void AnimGroup::deinit() {
  if (!initialised) return;
  records.clear();
  initialised = 0;
}

void AnimGroup::load(const char* table_name) {
  Db* db = game_set.table(table_name);
  if (!db) return;
  const TableColumns columns(*db, table_name, {AnimGroupEntry::ROW_WIDTH});
  if (!columns.ok()) return;
  records.assign(static_cast<size_t>(db->rec_count()), AnimGroupEntry{});
  for (int i = 1; i <= db->rec_count(); ++i) convert_row(db->record(i), records[static_cast<size_t>(i - 1)]);
}

// Reads one fixed-width row by byte offsets. Names are resolved to numbers here, once, so later
// lookups compare codes instead of text.
void AnimGroup::convert_row(const uint8_t* row, AnimGroupEntry& e) {
  char text[Misc::FIELD_LIMIT + 1];
  // The returned pointer is the shared buffer, which the next column or number call overwrites;
  // each text has to be parsed before the next one is fetched.
  auto column = [&](int at, int width) -> const char* {
    Misc::copy_trimmed(text, row + at, width);
    return text;
  };
  auto number = [&](int at, int width) { return Misc::atoi_n(text, row + at, width); };
  e = AnimGroupEntry{};
  e.jump = parse_jump_flag(column(32, 8));
  e.action = parse_action(column(40, 8));
  Misc::copy_trimmed(e.combo, row + 48, 6);
  e.available = char(row[54]);
  e.chain = char(row[55]);
  e.stance = parse_stance(column(56, 8));
  e.mood = parse_mood(column(64, 8));
  e.energy_cost = number(72, 3);
  e.damage = number(75, 3);
  e.blend_ms = number(78, 4);
  e.combo_time1 = number(82, 4);
  e.combo_time2 = number(86, 4);
  Misc::copy_trimmed(e.file, row + 90, 32);
  // Rows naming the same file share one cache entry, so the file is loaded once however many
  // records use it. Only a new entry is initialised, since init would wipe the state of one
  // already in use. An empty name leaves entry 0, no animation.
  if (e.file[0]) {
    e.anim_entry = animation_res.find(ANIM_DIR, e.file);
    if (!e.anim_entry) {
      e.anim_entry = animation_res.add();
      animation_res[e.anim_entry]->init(ANIM_DIR, e.file);
    }
  }
  Misc::copy_trimmed(e.action_id, row + 122, 32);
  e.event_script = animation_script_res.find(column(154, 32));
  // A name that is_ts_name accepts gets the TS_SOUND marker instead of an index. Other names are
  // looked up now, so sound_res has to be loaded before the groups.
  auto sound = [&](int at, char* name) {
    Misc::copy_trimmed(name, row + at, 8);
    if (SoundRes::is_ts_name(name)) return AnimGroupEntry::TS_SOUND;
    return int32_t(sound_res.find_index(name));
  };
  e.sound1 = sound(186, e.sound1_name);
  e.sound1_delay = number(194, 4);
  e.sound2 = sound(198, e.sound2_name);
  e.sound2_delay = number(206, 4);
  // Blank, '0' and a zero byte mean no; any other character means yes.
  e.final_flag = row[210] == ' ' || row[210] == '0' || row[210] == 0 ? 0 : 1;
}

int32_t AnimGroup::find_action(int32_t code) const {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].action == code) return int32_t(i + 1);
  return 0;
}

// Needs both the code and the six-character combo to match, ignoring case. An empty text matches a
// record with an empty combo, and characters of the text past the sixth are not looked at.
int32_t AnimGroup::find(int32_t code, const char* text) const {
  if (!text) return 0;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].action == code && equal_fold_n(records[i].combo, text, 6)) return int32_t(i + 1);
  return 0;
}

// Looks no further than the first record with an animation, so the answer is null when that one is
// not loaded, even if a later one is.
AnimDef* AnimGroup::first_animation() const {
  for (const AnimGroupEntry& r : records)
    if (r.anim_entry) return animation_res[r.anim_entry]->definition.get();
  return nullptr;
}

// ---- the group's loading

void AnimGroup::wait() {
  // Drives a pending load to its end. The sleep is alertable so that finished reads can be
  // delivered while this thread waits.
  while (load_state != 0) {
    os::sleep_alertable(AnimRes::STEP_BUDGET_MS);
    load_step();
  }
}

// Loads on the spot for the first reference; later ones just count. A load begun by request is
// finished first, so the caller can use the animations on return.
int32_t AnimGroup::acquire() {
  wait();
  if (ref_count++ != 0) return ref_count;
  for (const AnimGroupEntry& r : records) {
    if (r.anim_entry) {
      // The entry has to be acquired before its track is prepared, since that works on the loaded
      // definition.
      animation_res.acquire(r.anim_entry);
      if (anim_action::has_motion_track(r.action))
        animation_res.prepare_bone_track(r.anim_entry, r.action_id);
    }
    if (AnimScrRecord* s = animation_script_res[r.event_script]) s->acquire();
  }
  resolve_action_indices();
  return ref_count;
}

// Stores each record's action number in its definition, or -1 without one. It has to run after the
// definitions are loaded, and again after each new load.
void AnimGroup::resolve_action_indices() {
  for (AnimGroupEntry& r : records) {
    const AnimResEntry* e = animation_res[r.anim_entry];
    const AnimDef* def = e ? e->definition.get() : nullptr;
    r.action_index = def ? def->find_action(r.action_id) : -1;
  }
}

// Uses the stored number if it lies within def's actions; with -1 or a number past the end it
// searches by name. The range is all that is checked, so a def other than the record's own may
// give a different action.
int32_t AnimGroup::action_in(const AnimGroupEntry& record, const AnimDef* def) {
  if (!def) return 0;
  if (record.action_index >= 0 && record.action_index <= def->action_count) return record.action_index;
  return def->find_action(record.action_id);
}

// Starts the load without waiting; the caller then has to call load_step until it answers 1.
// Further references join the load already under way.
int32_t AnimGroup::request() {
  if (ref_count++ == 0) load_state = 1;
  return ref_count;
}

// State 1 places the requests, state 2 advances them and state 0 is done. Answers 0 while
// something is left and 1 when there is nothing more to do.
int32_t AnimGroup::load_step() {
  if (load_state == 1) {
    for (const AnimGroupEntry& r : records) {
      if (r.anim_entry) animation_res.request(r.anim_entry);
      if (AnimScrRecord* s = animation_script_res[r.event_script]) s->request();
    }
    load_state = 2;
    return 0;
  }
  if (load_state != 2) return 1;
  const uint32_t start = animation_res.clock();
  // A step always does some work, so that a slow clock cannot stall the load.
  bool worked = false;
  // Checked between pieces of work, so one long piece can still run past the budget.
  auto spent = [&] { return worked && animation_res.clock() - start > AnimRes::STEP_BUDGET_MS; };
  // Records left unfinished are counted, not remembered: the next step goes through all of them
  // again and passes quickly over the ready ones.
  int32_t pending = 0;
  for (const AnimGroupEntry& r : records) {
    if (AnimScrRecord* s = animation_script_res[r.event_script]; s && !s->is_ready()) {
      if (!spent()) {
        s->load_step();
        worked = true;
      }
      if (!s->is_ready()) ++pending;
    }
    if (!r.anim_entry) continue;
    if (!animation_res.is_ready(r.anim_entry)) {
      if (spent()) {
        ++pending;
        continue;
      }
      animation_res.load_step(r.anim_entry);
      worked = true;
      if (!animation_res.is_ready(r.anim_entry)) {
        ++pending;
        continue;
      }
    }
    // Also for a record whose entry another record loaded: its own action is prepared here.
    if (anim_action::has_motion_track(r.action)) {
      const AnimResEntry& e = *animation_res[r.anim_entry];
      const AnimDef* def = e.definition.get();
      const int32_t a = def ? def->find_action(r.action_id) : 0;
      // A track without points counts as unprepared and is tried again in a later step. After an
      // attempt the record is not counted as pending, so an action that yields no points can't
      // hold up the load.
      const bool prepared = a > 0 && e.track(a) && e.track(a)->has_points();
      if (!prepared) {
        if (spent()) {
          ++pending;
          continue;
        }
        animation_res.prepare_bone_track(r.anim_entry, r.action_id);
        worked = true;
      }
    }
  }
  if (pending) return 0;
  resolve_action_indices();
  load_state = 0;
  return 1;
}

// Finishes a running load first, so nothing is given back halfway through. The last reference
// gives the records' scripts and animations back in the reverse of the order in which they were
// taken.
int32_t AnimGroup::release() {
  wait();
  if (ref_count <= 0) return refuse_release(warned_release, "Animation group", name);
  if (--ref_count != 0) return ref_count;
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (AnimScrRecord* s = animation_script_res[r->event_script]) s->release();
    if (r->anim_entry) animation_res.release(r->anim_entry);
  }
  return ref_count;
}

// ---- root motion

void RootMotionTrack::add_point(float time, float x, float y, bool merge) {
  // With merge, the last point is dropped if the line from the point before it to the new one
  // passes within 1 unit of it in x and y. With just one point stored, the line starts at time 0
  // and the origin. Given (100, 10, 0) as time, x and y, adding (200, 20, 0) makes f 0.5 and
  // expects x 10, so the first point goes.
  if (merge && count > 0) {
    const Point a = count >= 2 ? points[count - 2] : Point{0, 0, 0};
    const Point& b = points[count - 1];
    // Keys at the same time give no line to measure against: nothing is merged.
    const float span = time - a.time;
    if (span > 0) {
      const float f = (b.time - a.time) / span;
      if (std::fabs(b.x - (a.x + (x - a.x) * f)) <= 1 && std::fabs(b.y - (a.y + (y - a.y) * f)) <= 1) --count;
    }
  }
  // When the track is full the newest point replaces the last one: the end of the movement is kept
  // at the cost of detail just before it.
  if (count == MAX_POINTS) --count;
  points[count++] = {time, x, y};
}

// Gives the displacement since the action's start. It rises from the origin to the first point,
// runs in straight lines between points and stays at the last one. The negated test also turns
// away a time that is not a number.
void RootMotionTrack::sample(float time, float& x, float& y) const {
  x = y = 0;
  if (count <= 0 || !(time >= 0)) return;
  const Point& last = points[count - 1];
  if (time >= last.time) {
    x = last.x;
    y = last.y;
    return;
  }
  const Point& first = points[0];
  if (time < first.time) {
    // No division by zero: first.time is greater than time, which is at least 0 here.
    const float f = time / first.time;
    x = first.x * f;
    y = first.y * f;
    return;
  }
  // Finds the last point not later than time. The earlier returns guarantee that a later point
  // exists, so i + 1 stays in range.
  int32_t i = 0;
  while (i + 1 < count && points[i + 1].time <= time) ++i;
  const Point& a = points[i];
  const Point& b = points[i + 1];
  const float span = b.time - a.time;
  const float f = span > 0 ? (time - a.time) / span : 1;
  x = a.x + (b.x - a.x) * f;
  y = a.y + (b.y - a.y) * f;
}

// ---- entries

AnimResEntry::AnimResEntry() = default;
// Defined here, where AnimDef is a complete type, as the unique_ptr holding the definition needs
// that to delete it.
AnimResEntry::~AnimResEntry() = default;

void AnimResEntry::init(const char* dir, const char* file) {
  definition.reset();
  tracks.clear();
  am2_read.reset();
  am3_read.reset();
  load_state = 0;
  ref_count = 0;
  warned_release = 0;
  std::memset(directory, 0, sizeof directory);
  std::memset(name, 0, sizeof name);
  std::strncpy(directory, dir ? dir : "", 256);
  std::strncpy(name, file ? file : "", 32);
}

// Null for an action outside the range, and for every action until prepare_bone_track has sized
// the list.
const RootMotionTrack* AnimResEntry::track(int32_t action) const {
  return action >= 1 && size_t(action) <= tracks.size() ? &tracks[size_t(action - 1)] : nullptr;
}

// ---- the cache

void AnimRes::init() {
  // Lets init be called again to reload. The packs are optional, because loose files can stand in
  // for them.
  deinit();
  if (Misc::file_exists(AM2_PACK)) am2_pack.open(AM2_PACK, 0, 0);
  if (Misc::file_exists(AM3_PACK)) am3_pack.open(AM3_PACK, 0, 0);
  Db* db = game_set.table("ANIMATE");
  if (!db) return;
  const TableColumns columns(*db, "ANIMATE", {32, 8});
  if (!columns.ok()) return;
  groups_.resize(static_cast<size_t>(db->rec_count()));
  for (int i = 1; i <= db->rec_count(); ++i) {
    const uint8_t* rec = db->record(i);
    AnimGroup& g = groups_[static_cast<size_t>(i - 1)];
    g.index = static_cast<int16_t>(i);
    columns.text(rec, 0, g.name, 32);
    columns.text(rec, 1, g.table, 8);
  }
  // A second pass, after the groups have their names and tables. Reading the rows also fills the
  // cache with entries through find and add.
  for (AnimGroup& g : groups_) g.init(g.table);
  loaded = 1;
}

void AnimRes::deinit() {
  for (AnimGroup& g : groups_) g.deinit();
  while (!entries_.empty()) entries_.pop_back();
  groups_.clear();
  am2_pack.close();
  am3_pack.close();
  loaded = 0;
}

// Answers the number of a group, not of a pack's entry, and ignores case.
int32_t AnimRes::find_pack_entry(const char* name) const {
  for (const AnimGroup& g : groups_)
    if (Misc::equal_nocase(g.name, name)) return g.index;
  return 0;
}

int32_t AnimRes::find(const char* directory, const char* name) const {
  for (int32_t n = entry_count(); n >= 1; --n) {
    const AnimResEntry& e = *entries_[size_t(n - 1)];
    if (Misc::equal_nocase(e.name, name) && Misc::equal_nocase(e.directory, directory)) return n;
  }
  return 0;
}

// The new entry is blank and its number is the new count; the caller has to init it. Entries live
// on the heap, so pointers to them stay valid when the list grows.
int32_t AnimRes::add() {
  entries_.push_back(std::make_unique<AnimResEntry>());
  return entry_count();
}

// ---- loading an entry

namespace {

// Where one file of an entry comes from: the loose file when it exists, else the pack's entry.
struct Source {
  std::string path;    // the loose file, or the pack
  int32_t offset = 0;  // in the pack
  int32_t size = -1;   // -1 the whole loose file
  bool found = false;
  bool packed = false;
};

// Packs are searched by the bare name, without directory or extension, so the AM2 and AM3 parts
// come from two packs under one name. If neither place has it, found stays false and the caller
// decides whether that matters.
Source find_source(const AnimResEntry& e, const char* extension, Reslx& pack, const char* pack_path) {
  Source s;
  s.path = std::string(e.directory) + e.name + extension;
  if (Misc::file_exists(s.path.c_str())) {
    s.found = true;
    return s;
  }
  const int i = pack.is_open() ? pack.find(e.name) : 0;
  if (!i) return s;
  s.path = pack_path;
  s.offset = int32_t(pack.entry(i)->offset);
  s.size = int32_t(pack.size(i));
  s.found = s.packed = true;
  return s;
}

[[noreturn]] void missing_animation(const AnimResEntry& e) {
  error_reporter.fatal("Error loading Animation : %s%s.AM2", e.directory, e.name);
  std::abort();
}

}  // namespace

// Reads both files and builds the definition before returning. The AM2 file is required; without a
// readable AM3 file the definition is built from the AM2 alone.
void AnimRes::load_now(AnimResEntry& e) {
  const Source s2 = find_source(e, ".AM2", am2_pack, AM2_PACK);
  if (!s2.found) missing_animation(e);
  const Source s3 = find_source(e, ".AM3", am3_pack, AM3_PACK);
  auto read = [](const Source& s, Reslx& pack, FileMem& image) {
    if (!s.packed) return image.load(s.path.c_str());
    pack.file.seek(s.offset, 0);
    return image.load_from_file(&pack.file, s.size);
  };
  FileMem am2, am3;
  read(s2, am2_pack, am2);
  const bool tree = s3.found && read(s3, am3_pack, am3);
  e.definition = std::make_unique<AnimDef>();
  e.definition->load_from_packs(&am2, -1, tree ? &am3 : nullptr, -1, e.directory, e.name, 0);
}

// Chooses the files as load_now does, but opens them by path in separate requests, so the shared
// pack handles and their positions are left alone.
void AnimRes::start_reads(AnimResEntry& e) {
  const Source s2 = find_source(e, ".AM2", am2_pack, AM2_PACK);
  if (!s2.found) missing_animation(e);
  const Source s3 = find_source(e, ".AM3", am3_pack, AM3_PACK);
  auto submit = [](const Source& s) {
    auto r = std::make_unique<AsyncReadRequest>();
    r->set_path(s.path.c_str());
    r->submit(nullptr, s.offset, s.size);
    return r;
  };
  e.am2_read = submit(s2);
  if (s3.found) e.am3_read = submit(s3);
}

void AnimRes::finish_reads(AnimResEntry& e) {
  auto image_of = [](AsyncReadRequest& r, FileMem& image) {
    // A negative byte count would turn into a huge unsigned size, so it is taken as 0.
    image.open_memory(r.buffer, uint32_t(std::max(r.bytes_read, 0)));
    std::snprintf(image.name, sizeof image.name, "%s", r.path);
  };
  if (!e.am2_read->succeeded()) missing_animation(e);
  FileMem am2, am3;
  image_of(*e.am2_read, am2);
  const bool tree = e.am3_read && e.am3_read->succeeded();
  if (tree) image_of(*e.am3_read, am3);
  e.definition = std::make_unique<AnimDef>();
  e.definition->load_from_packs(&am2, -1, tree ? &am3 : nullptr, -1, e.directory, e.name, 0);
  // The requests own the buffers the images were opened on, so they are dropped after the
  // definition has been built.
  e.am2_read.reset();
  e.am3_read.reset();
}

void AnimRes::wait(int32_t n) {
  AnimResEntry* e = (*this)[n];
  while (e && e->load_state != 0) {
    os::sleep_alertable(STEP_BUDGET_MS);
    load_step(n);
  }
}

// Waiting comes before counting, so a requested entry already has its definition here and is not
// read a second time.
int32_t AnimRes::acquire(int32_t n) {
  AnimResEntry* e = (*this)[n];
  if (!e) return 0;
  wait(n);
  if (++e->ref_count == 1 && !e->definition) load_now(*e);
  return e->ref_count;
}

int32_t AnimRes::request(int32_t n) {
  AnimResEntry* e = (*this)[n];
  if (!e) return 0;
  if (e->ref_count++ == 0) e->load_state = 1;
  return e->ref_count;
}

// Never blocks: state 1 starts the reads, state 2 returns at once until they are done, then builds
// the definition. An entry that still has its definition goes straight back to ready.
void AnimRes::load_step(int32_t n) {
  AnimResEntry* e = (*this)[n];
  if (!e) return;
  if (e->load_state == 1) {
    if (e->definition) {
      e->load_state = 0;
      return;
    }
    start_reads(*e);
    e->load_state = 2;
    return;
  }
  if (e->load_state != 2) return;
  if (!e->am2_read->is_done() || (e->am3_read && !e->am3_read->is_done())) return;
  finish_reads(*e);
  e->load_state = 0;
}

// A number without an entry counts as ready, so a caller does not wait for something that can't
// arrive. State 0 means that no load is running, not that a definition exists.
bool AnimRes::is_ready(int32_t n) const {
  const AnimResEntry* e = (*this)[n];
  return !e || e->load_state == 0;
}

int32_t AnimRes::release(int32_t n) {
  AnimResEntry* e = (*this)[n];
  if (!e) return 0;
  wait(n);
  if (e->ref_count <= 0) return refuse_release(e->warned_release, "Animation", e->name);
  if (--e->ref_count == 0) {
    // The tracks go with the definition because preparing them changed its keys. A reload brings
    // the original keys back, and the tracks have to be built from those again.
    e->definition.reset();
    e->tracks.clear();
  }
  return e->ref_count;
}

// ---- root motion

void AnimRes::prepare_bone_track(int32_t n, const char* action_id) {
  // Records how the root bone moves in the ground plane during an action, then pins its keys in
  // place so the movement is not applied twice. It does nothing without a definition, a bone tree,
  // a bone named Bip01 or a matching action.
  AnimResEntry* e = (*this)[n];
  AnimDef* def = e ? e->definition.get() : nullptr;
  if (!def || def->action_count <= 0 || !def->bone_tree) return;
  const int32_t root = def->bone_tree->find_bone_by_name("Bip01");
  if (root < 0 || root >= def->bone_count) return;
  if (e->tracks.empty()) e->tracks.resize(size_t(def->action_count));
  int16_t action = 0, sub = 0;
  def->resolve_action(action, sub, action_id, 0, nullptr);
  // An action of a sub-definition has no track here.
  if (action <= 0 || sub != 0 || size_t(action) > e->tracks.size()) return;
  RootMotionTrack& track = e->tracks[size_t(action - 1)];
  // The keys of a prepared action are already flattened, so a second pass would find no movement
  // to record.
  if (track.has_points()) return;
  const AnimAction* a = def->get_action(action, 0);
  std::vector<AnimKey>& keys = def->tracks[size_t(root)].keys;
  if (keys.empty()) return;
  int32_t cursor = -1;
  const KeyPair around = def->tracks[size_t(root)].find_keys(a->start, cursor);
  // Takes the key at the action's start as the reference. A start almost on the later key uses
  // that one: between keys at 0 and 100, a start of 99.9 gives a factor of 0.999 and the upper
  // key, while 50 gives the lower.
  const int32_t first = around.factor > 0.99f && around.upper >= 0 ? around.upper : around.lower;
  D3DMATRIX base;
  matrix_identity(base);
  const int32_t mother = def->bone_tree->find_bone_by_name("Mother");
  if (mother >= 0 && mother < def->bone_count && !def->tracks[size_t(mother)].keys.empty())
    def->tracks[size_t(mother)].keys[0].to_matrix(base);
  // A copy, because the loop below may overwrite the very key it comes from.
  const D3DVECTOR reference =
      first >= 0 && size_t(first) < keys.size() ? keys[size_t(first)].translation : D3DVECTOR{0, 0, 0};
  const D3DVECTOR moved_reference = transform(reference, base);
  for (size_t k = size_t(std::max(first, 0)); k < keys.size(); ++k) {
    AnimKey& key = keys[k];
    // The tolerance of 0.001 at both ends keeps keys that rounding has put just outside the
    // action.
    if (key.time < a->start - 0.001f) continue;
    if (key.time > a->end + 0.001f) break;
    const D3DVECTOR p = transform(key.translation, base);
    // The track holds movement in the space of the Mother bone's first key, with time counted from
    // the action's start. With an identity base, a reference x of 5 and a key at 25, it stores 20.
    track.add_point(std::max(key.time - a->start, 0.0f), p.x - moved_reference.x, p.y - moved_reference.y,
                    true);
    // Only x and y are pinned; z stays in the key, so rising and falling still play as part of the
    // animation.
    key.translation.x = reference.x;
    key.translation.y = reference.y;
  }
}
