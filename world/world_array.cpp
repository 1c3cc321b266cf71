#include "world/world_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/byte_io.h"
#include "foundation/error_reporter.h"
#include "foundation/misc.h"
#include "game/place_array.h"
#include "game/save_stream.h"
#include "platform/os/os_path.h"
#include "world/world.h"
#include "world/world_record.h"
#include "world/world_scene.h"

namespace {

// The engine scene's record in the section.
constexpr uint32_t SCENE_RECORD_SIZE = 213;
constexpr uint32_t MAX_WORLDS = 0x7FFF, MAX_WORLD_SCENES = 0x7FFF;
// Offsets in the world record: the scene pointer and the scene count.
constexpr size_t WORLD_SCENE_AT = 110, WORLD_SCENE_COUNT_AT = 114;
// Offsets of the map name and the second map name.
constexpr size_t WORLD_NAME_AT = 6, WORLD_SECOND_NAME_AT = 39;

}  // namespace

WorldArray world_array;

WorldArray::WorldArray() : worlds_("WorldArray") {}

WorldArray::~WorldArray() {
  deinit();
}

void WorldArray::init() {
  // Areas still up when the program ends go before the services their deactivation reaches (the
  // light system and its moon, the glows, the scenes): those were constructed before this
  // registration, so their destructors run after it.
  static const bool freed_at_exit = std::atexit([] { world_array.deinit(); }) == 0;
  (void)freed_at_exit;
  current_recno = 0;
  current = nullptr;
  initialised = 1;
}

void WorldArray::deinit() {
  if (!initialised) return;
  set_current(0);
  worlds_.clear();
  initialised = 0;
}

int WorldArray::add() {
  const int recno = worlds_.add(std::make_unique<World>());
  worlds_[recno]->recno = static_cast<int16_t>(recno);
  return recno;
}

void WorldArray::del(int recno) {
  if (recno == current_recno && !is_deleted(recno)) set_current(0);
  worlds_.del(recno);
}

void WorldArray::set_current(int recno) {
  if (recno == current_recno) return;
  if (current) current->deactivate();
  current_recno = recno;
  current = (*this)[recno];
  if (current) current->activate();
}

int WorldArray::find_by_name(const char* text) const {
  if (!text) return 0;
  for (auto [recno, w] : worlds_.backward())
    if (Misc::equal_nocase(w.name, text)) return recno;
  return 0;
}

int WorldArray::write(SaveWriter& w) const {
  w.raw_u32(1);  // the array's counter, which starts at 1
  w.raw_u32(static_cast<uint32_t>(current ? current_recno : 0));
  w.raw_u32(static_cast<uint32_t>(size()));
  std::vector<int32_t> free;
  for (int i = 1; i <= size(); ++i) {
    const World* world = (*this)[i];
    if (!world) {
      free.push_back(i);
      w.raw_u16(0);
      continue;
    }
    w.raw_u16(1);
    uint8_t rec[World::RECORD_SIZE];
    world->write_record(rec);
    w.record(rec, sizeof rec);
    if (world->engine_scene()) {
      uint8_t scene[SCENE_RECORD_SIZE] = {};
      world_record::put_box(scene, world->box);
      w.record(scene, sizeof scene);
    }
    for (int k = 1; k <= world->scene_count(); ++k) {
      uint8_t srec[WorldScene::RECORD_SIZE];
      world->scene(k)->write_record(srec);
      w.record(srec, sizeof srec);
    }
  }
  // The array does not say in which order its slots were freed: the lowest is taken first.
  std::vector<int32_t> order(free.rbegin(), free.rend());
  return w.free_list(order);
}

// The worlds come back with their numbers. The current one is made again from its map and
// activated here: its scenes' records are checked but their contents (sectors, files) come from
// the map, and the battle that resumes the game streams them in without activating a world itself.
// Places stand in the worlds' scenes, so they go first; their own section brings them back.
int WorldArray::read(SaveReader& r) {
  uint32_t counter = 0, saved_current = 0, slots = 0;
  if (!r.raw_u32(&counter) || !r.raw_u32(&saved_current)) return 0;
  if (!r.raw_u32(&slots) || !r.check_count(slots, MAX_WORLDS, 2, "world slots")) return 0;
  place_array.clear();
  deinit();
  init();
  std::vector<int32_t> empty;
  for (uint32_t i = 1; i <= slots; ++i) {
    uint16_t present = 0;
    if (!r.raw_u16(&present)) return 0;
    const int n = add();
    if (!present) {
      empty.push_back(n);
      continue;
    }
    uint8_t rec[World::RECORD_SIZE];
    if (!r.record(rec, sizeof rec)) return 0;
    // The map names must stay in the data folder: a bad one refuses the file, not the program.
    for (size_t at : {WORLD_NAME_AT, WORLD_SECOND_NAME_AT}) {
      char map_name[World::NAME_SIZE] = {};
      std::memcpy(map_name, rec + at, World::NAME_SIZE - 1);
      const os::Path checked = os::Path::data(std::string("MAP\\") + map_name + ".WOR");
      if (!checked.ok())
        return r.fail("world " + std::to_string(n) + " has the bad map name " + map_name + ": " +
                      checked.last_error());
    }
    World* world = (*this)[n];
    world->read_record(rec);
    world->recno = static_cast<int16_t>(n);
    if (bytes::get_u32(rec + WORLD_SCENE_AT)) {
      uint8_t scene[SCENE_RECORD_SIZE];
      if (!r.record(scene, sizeof scene)) return 0;
    }
    const int32_t scenes = bytes::get_i32(rec + WORLD_SCENE_COUNT_AT);
    if (!r.check_count(scenes < 0 ? ~0u : static_cast<uint32_t>(scenes), MAX_WORLD_SCENES, r.min_record(),
                       "world scenes"))
      return 0;
    for (int32_t k = 0; k < scenes; ++k) {
      uint8_t srec[WorldScene::RECORD_SIZE];
      if (!r.record(srec, sizeof srec)) return 0;
    }
    world->nodes_read = 0;
  }
  std::vector<int32_t> free;
  if (!r.free_list(&free, slots)) return 0;
  std::vector<int32_t> sorted_free(free), sorted_empty(empty);
  std::sort(sorted_free.begin(), sorted_free.end());
  std::sort(sorted_empty.begin(), sorted_empty.end());
  if (sorted_free != sorted_empty) return r.fail("the free world slots are not the empty ones");
  for (int32_t n : free) del(n);
  if (saved_current) {
    World* world = (*this)[static_cast<int>(saved_current)];
    if (!world) return r.fail("the current world " + std::to_string(saved_current) + " is not in the file");
    const std::string map = world->file_name(".WOR");
    if (!Misc::file_exists(map.c_str())) return r.fail("the world's map " + map + " is missing");
    set_current(static_cast<int>(saved_current));
  }
  return 1;
}
