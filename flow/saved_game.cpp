#include "flow/saved_game.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "control/player_controller.h"
#include "engine3d/scene.h"
#include "flow/battle.h"
#include "flow/game.h"
#include "flow/sys.h"
#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "game/game_date.h"
#include "game/game_file.h"
#include "game/game_file_array.h"
#include "game/place_array.h"
#include "game/profile_array.h"
#include "game/save_file.h"
#include "game/save_stream.h"
#include "game/territory_array.h"
#include "game/trigger_system.h"
#include "items/facility_array.h"
#include "items/item_array.h"
#include "items/modify_item_array.h"
#include "items/throw_item_array.h"
#include "nations/nation_array.h"
#include "nations/news_array.h"
#include "screens/main_game_interface.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "world/light_system.h"
#include "world/world.h"
#include "world/world_array.h"

namespace saved_game {

namespace {

// The empty forms of the sections whose objects this build does not keep yet. Each reader takes
// the empty form and refuses a file that holds objects, saying which.

// The object-array form: no slots, no free slots.
int write_empty_objects(SaveWriter& w) {
  w.raw_u32(0);
  return w.raw_u32(0);
}

int read_empty_objects(SaveReader& r, const char* what) {
  uint32_t slots = 0, free = 0;
  if (!r.raw_u32(&slots)) return 0;
  if (slots) return r.not_yet(what);
  if (!r.raw_u32(&free)) return 0;
  return free ? r.fail("an empty array has free slots") : 1;
}

// A file with no facility slots (the empty form older files wrote) keeps the facilities the map
// made when its world came back; any slot replaces them.
int read_facilities(SaveReader& r) {
  SaveReader probe = r;
  uint32_t slots = 1;
  if (probe.raw_u32(&slots) && slots == 0) return read_empty_objects(r, "facilities");
  return facility_array.read(r);
}

// The message log's 21 counters, then its entries in object-array form. A file that holds entries
// is read through (each string bounded by its entry's own lengths) and then refused. An entry is its
// 31-byte record, its text (length + 1 bytes, always), then its speaker key (length + 1 bytes) when
// it has one; the log's own stored form gives this order, where the saved-game summary names the
// speaker first.
constexpr uint32_t LOG_ENTRY_SIZE = 31;
constexpr size_t LOG_TEXT_LENGTH = 19, LOG_SPEAKER_LENGTH = 21;

int write_no_message_log(SaveWriter& w) {
  for (int i = 0; i < 21; ++i) w.raw_u32(0);
  return write_empty_objects(w);
}

int read_no_message_log(SaveReader& r) {
  for (int i = 0; i < 21; ++i) {
    uint32_t value = 0;
    if (!r.raw_u32(&value)) return 0;
  }
  uint32_t slots = 0;
  if (!r.raw_u32(&slots) || !r.check_count(slots, 0xFFFF, 2, "message log slots")) return 0;
  int entries = 0;
  for (uint32_t i = 0; i < slots; ++i) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    if (!present) continue;
    uint8_t rec[LOG_ENTRY_SIZE];
    if (!r.record(rec, sizeof rec)) return 0;
    const int16_t text_length = bytes::get_i16(rec + LOG_TEXT_LENGTH);
    const int16_t speaker_length = bytes::get_i16(rec + LOG_SPEAKER_LENGTH);
    if (text_length < 0 || speaker_length < 0)
      return r.fail("a message log entry has a negative text or speaker length");
    std::vector<uint8_t> text(static_cast<size_t>(text_length) + 1);
    if (!r.record(text.data(), text.size())) return 0;
    if (speaker_length > 0) {
      std::vector<uint8_t> speaker(static_cast<size_t>(speaker_length) + 1);
      if (!r.record(speaker.data(), speaker.size())) return 0;
    }
    ++entries;
  }
  std::vector<int32_t> free;
  if (!r.free_list(&free, slots)) return 0;
  return entries ? r.not_yet("message log entries") : 1;
}

// The places, each with its world's number.
int write_places(SaveWriter& w) {
  return place_array.write(w, [](const World* world) { return static_cast<int>(world->recno); });
}

// The facilities the map made again with the current world keep their places by number.
int read_places(SaveReader& r) {
  std::vector<std::pair<Facility*, int>> homes;
  for (int i = 1; i <= facility_array.size(); ++i) {
    Facility* f = facility_array[i];
    if (!f || !f->place()) continue;
    homes.emplace_back(f, f->place()->recno);
    f->place()->detach_facility(f->links);
  }
  const int read = place_array.read(r, [](int n) { return world_array[n]; });
  for (const auto& [f, n] : homes)
    if (Place* p = place_array[n]) p->attach_facility(f->links);
  return read;
}

// The facilities of the game left go before the worlds make theirs again from the map.
int read_worlds(SaveReader& r) {
  facility_array.deinit();
  return world_array.read(r);
}

// A loaded unit makes its hand items anew when it is shown, so the items a unit holds are left out of
// the item sections.
std::function<bool(const Item&)> held_by_units() {
  auto held = std::make_shared<std::unordered_set<int32_t>>();
  for (int32_t n = 1; n <= unit_array.size(); ++n)
    if (const Unit* u = unit_array[n])
      for (const int16_t hand : {u->right_hand_item, u->left_hand_item})
        if (hand) held->insert(hand);
  return [held](const Item& item) { return held->count(item.recno) != 0; };
}

int write_map_items(SaveWriter& w) {
  return item_array.write(w, held_by_units());
}

// A file with no item slots (the empty form older files wrote) keeps the items the map made when
// its world came back, and their update list, instead of dropping them. Any slot replaces them.
bool map_items_kept = false;

// The section's first word, left unread.
uint32_t first_word(const SaveReader& r) {
  SaveReader probe = r;
  uint32_t value = 0;
  return probe.raw_u32(&value) ? value : 1;
}

int read_map_items(SaveReader& r) {
  map_items_kept = first_word(r) == 0;
  if (!map_items_kept) return item_array.read(r);
  uint32_t slots = 0;
  return r.raw_u32(&slots);
}

// The animated items name the map items, read in the section before.
int write_animated_items(SaveWriter& w) {
  return modify_item_array.write(w, held_by_units());
}

int read_animated_items(SaveReader& r) {
  if (!map_items_kept || first_word(r) != 0) return modify_item_array.read(r, item_array);
  uint32_t slots = 0;
  std::vector<int32_t> free;
  return r.raw_u32(&slots) && r.free_list(&free, 0);
}

// The triggers, their sectors as numbers in the main scene.
int write_triggers(SaveWriter& w) {
  return trigger_system.write(w, main_scene);
}

int read_triggers(SaveReader& r) {
  return trigger_system.read(r, main_scene);
}

// One section of the body: its number, its name in load messages, its writer and its reader.
struct Section {
  SaveSection number;
  const char* name;
  int (*write)(SaveWriter&);
  int (*read)(SaveReader&);
};

// The row of a section that its owner writes and reads itself, as owner.write(w) and owner.read(r).
template <auto& owner>
constexpr Section owned(SaveSection number, const char* name) {
  return {number, name, [](SaveWriter& w) { return owner.write(w); },
          [](SaveReader& r) { return owner.read(r); }};
}

// The body's sections in the file's order. A section whose objects this build does not keep yet
// writes its empty form and refuses a file that holds any; its owner's row replaces it.
constexpr Section TABLE[] = {
    owned<game_info>(SaveSection::game_info, "game information"),
    owned<sys>(SaveSection::application, "application"),
    {SaveSection::worlds, "worlds", [](SaveWriter& w) { return world_array.write(w); }, read_worlds},
    owned<game>(SaveSection::game, "game"),
    owned<battle>(SaveSection::battle, "battle"),
    owned<news_array>(SaveSection::news, "news"),
    owned<nation_array>(SaveSection::nations, "nations"),
    {SaveSection::places, "places", write_places, read_places},
    {SaveSection::facilities, "facilities", [](SaveWriter& w) { return facility_array.write(w); },
     read_facilities},
    {SaveSection::map_items, "map items", write_map_items, read_map_items},
    {SaveSection::animated_items, "animated items", write_animated_items, read_animated_items},
    owned<throw_item_array>(SaveSection::thrown_projectiles, "thrown projectiles"),
    owned<unit_array>(SaveSection::units, "units"),
    owned<profile_array>(SaveSection::player_profiles, "player profiles"),
    owned<player_controller>(SaveSection::player_controller, "player controller"),
    owned<light_system>(SaveSection::light_system, "light system"),
    owned<main_game_interface>(SaveSection::main_game_screen, "main game screen"),
    owned<territory_array>(SaveSection::territories, "territories"),
    {SaveSection::triggers, "triggers", write_triggers, read_triggers},
    {SaveSection::message_log, "message log", write_no_message_log, read_no_message_log},
};

constexpr bool every_section_once_in_order() {
  int n = 0;
  for (const Section& s : TABLE)
    if (section_number(s.number) != ++n || !s.name || !s.write || !s.read) return false;
  return n == GameFile::SECTIONS;
}
static_assert(every_section_once_in_order(),
              "the table holds every section once, in the file's order, with a name, a writer and a reader");

const Section* row(SaveSection section) {
  const int n = section_number(section);
  return n >= 1 && n <= GameFile::SECTIONS ? &TABLE[n - 1] : nullptr;
}

}  // namespace

void stamp_state(GameFile& slot) {
  slot.state = static_cast<uint8_t>(state_number(sys.current_state));
  slot.previous_state = static_cast<uint8_t>(state_number(sys.previous_state));
  slot.game_day = game_info.day;
  slot.time_of_day = game_info.time_of_day;
}

int write_section(SaveWriter& w, SaveSection section) {
  const Section* s = row(section);
  return s ? s->write(w) : 0;
}

int read_section(SaveReader& r, SaveSection section) {
  const Section* s = row(section);
  return s ? s->read(r) : 0;
}

const char* section_name(SaveSection section) {
  const Section* s = row(section);
  return s ? s->name : "none";
}

}  // namespace saved_game

int Game::save_game(const char* name, const char* title, int autosave) {
  if (!name || !*name) {
    error_reporter.note("save_game: no file name was given; nothing is saved");
    return 0;
  }
  const std::string file = std::string(name) + ".SAV";
  GameFile* slot = game_file_array.find(file.c_str());
  bool added = false;
  if (!slot) {
    // A new slot: its path must stay inside the save folder, whole.
    const std::string path = save_file::FOLDER + file;
    std::string reason;
    if (path.size() >= GameFile::PATH_SIZE || !save_file::path_ok(path, &reason)) {
      error_reporter.note("save_game: the name \"%.80s\" makes no path inside %s (%s); nothing is saved",
                          name, save_file::FOLDER, reason.empty() ? "it is too long" : reason.c_str());
      return 0;
    }
    slot = game_file_array[game_file_array.add(nullptr)];
    slot->set_path(path.c_str());
    slot->set_title(title);
    added = true;
  }
  slot->scenario_number = scenario.number;
  slot->autosave = static_cast<uint8_t>(autosave != 0);
  if (!slot->save()) {
    // A slot made for this save has no file behind it.
    if (added) game_file_array.del(slot->slot_number);
    return 0;
  }
  slot->write_preview();
  game_file_array.sort_by_time();
  return 1;
}
