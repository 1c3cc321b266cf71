// Every unit of the scenario (global `unit_array`), by 1-based record number, and the per-frame
// scheduler that decides which units run which of their four processing phases.
//
// Units near the reference point (the controlled unit, or the camera's target in the command mode)
// run their movement phases every frame; everything else is spread over twelve round-robin passes
// whose per-frame quotas follow the measured cost of the units, so that each pass takes about a
// millisecond. The array owns its units; record numbers are 16-bit, so the array refuses a unit past
// 32767 rather than hand out a number that would wrap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine3d/math3d.h"
#include "foundation/record_array.h"

class Profile;
class SaveReader;
class SaveWriter;
struct TriggerUnitSpot;
class Camera;
class Unit;
class WorldScene;

class UnitArray {
 public:
  static constexpr int PASS_COUNT = 12;
  static constexpr int32_t MAX_RECNO = 32767;
  static constexpr int32_t MAX_QUOTA = 32767;
  static constexpr int CIRCLE_MODELS = 4;
  // Squared ground distances of the update tiers 1 to 3 (2000, 4000 and 8000 units).
  static constexpr float TIER_1_RANGE_SQ = 4000000.0f;
  static constexpr float TIER_2_RANGE_SQ = 16000000.0f;
  static constexpr float TIER_3_RANGE_SQ = 64000000.0f;

  // What a pass takes: the tiers it accepts, the ranks, the phases it runs, its least quota and
  // the factor of its measured rate.
  struct Pass {
    int8_t min_tier, max_tier;
    int8_t min_rank, max_rank;
    int8_t first_phase, last_phase;
    int16_t min_quota;
    float rate;
  };
  static const Pass PASSES[PASS_COUNT];

  UnitArray();
  ~UnitArray();
  UnitArray(const UnitArray&) = delete;
  UnitArray& operator=(const UnitArray&) = delete;

  // Every cursor back to 1, every quota to its pass's minimum, and the four selection-circle models
  // registered.
  void init();
  // Deletes every unit, the highest record number first; the scheduler's cursors and quotas start afresh.
  void clear();

  // A new unit of the unit type; answers its record number. While the campaign carries the player
  // profile, a type whose hero the current profile holds becomes that hero, with its companions in
  // its troop, refilled and ready. A type that does not exist, or an array already holding MAX_RECNO
  // records with none free, is refused with a warning (0).
  int32_t add(int16_t unit_type);
  // The profile's hero of the type with its companions in its troop; 0 when the profile holds none
  // (or a damaged one, with a warning).
  int32_t add_from_profile(Profile& profile, int16_t type);
  // Deletes the unit and frees its slot; forgets it as the player unit and the main character.
  void del(int32_t recno);
  // The unit, or null for a free record or a number outside the array.
  Unit* operator[](int32_t recno) const { return units_[recno]; }
  bool is_deleted(int32_t recno) const { return units_.is_free(recno); }
  // The highest record number (free records included).
  int32_t size() const { return units_.size(); }

  // The live unit of the type with the highest record number, 0 none.
  int32_t find_by_type(int16_t unit_type) const;
  // The unit whose name matches without regard to case, the highest record number first; 0 none.
  int32_t find_by_name(const char* name) const;
  // The leader of the live unit with the highest record number of that team that has one.
  Unit* find_troop_leader(int16_t team) const;

  // At a scenario's end every live general and king is stored in the current profile (as the hero
  // of the entry named after its type), the highest record number first.
  void store_generals_in_profile();

  // Where the `n` units from record `first` on stand, `out[k]` for record `first` + k (the blocks the
  // trigger scans read).
  void spots(int32_t first, int n, TriggerUnitSpot* out) const;

  // The per-frame scheduler.
  void process();
  // Every shown unit's status bar, for the camera about to render (the display pass).
  void update_status_bars(Camera& camera);

  // What the update tiers of a moment are measured from: the controlled unit (null when there is
  // none) and the point (the command-mode camera's target, else that unit's position).
  struct TierOrigin {
    const Unit* hero = nullptr;
    D3DVECTOR point{};
  };
  static TierOrigin tier_origin();
  // The unit's update tier from that origin: 4 without a controlled unit, 1 for that unit, else by
  // the squared ground distance.
  static int32_t tier_of(const TierOrigin& o, const Unit& unit);

  // ---- saved games (units/unit_save_array.cpp) --------------------------------------------------
  // The unit section: nine raw u16 (the main character, the cursors and then the quotas of the
  // first four passes; the other passes start afresh), the units in object-array form (unit records
  // of Unit::write), the free-slot list. Reading checks the whole section before it replaces the
  // array's units (the map's, made when the world came back); a section without slots, the form
  // older files wrote, keeps them. A read failure names the reason in the reader.
  static constexpr int SAVED_PASSES = 4;
  int write(SaveWriter& w) const;
  int read(SaveReader& r);
  // Registers the four selection-circle models (after a load, as at init).
  void load_select_models();

  // The units standing in the scene find their sectors once it has loaded, and are hidden before
  // it is released.
  void show_scene_units(WorldScene* scene);
  void hide_scene_units(WorldScene* scene);

  // The model table records of the selection circles: every other kind, the small engines, the
  // towers and rams, the trebuchet.
  int32_t circle_model(int which) const { return circle_models_[which]; }
  int16_t quota(int pass) const { return quotas_[pass]; }
  int16_t cursor(int pass) const { return cursors_[pass]; }

  // The unit the player controls (kept by the player controller; 0 none) and the scenario's main
  // character.
  int16_t player_unit = 0;
  int16_t main_character = 0;
  // Changes whenever a unit's position changes or a record comes or goes (the trigger scans keep the
  // positions they read while it stays).
  uint32_t moves = 0;

  // The unit in the record came into the array or changed its world: the passes of the frame under
  // way look at it as it stands, whatever tier it held when the frame's tiers were taken.
  void note_changed(int32_t recno);

  // Runs one processing phase of a unit (tests watch the scheduler through it).
  void (*run_phase)(Unit& unit, int phase) = &UnitArray::process_phase;

 private:
  static void process_phase(Unit& unit, int phase);
  // The unit in a free slot (or at the end), with its record number; 0, with a warning, when the
  // array is full.
  int32_t place(std::unique_ptr<Unit> unit);
  void process_cut_scene();
  // Whether the unit takes part in this frame's scheduling.
  bool in_current_world(const Unit& unit) const;
  // A dead computer unit whose fade is over leaves its troop and the array; answers whether it went.
  bool remove_if_faded(Unit& unit);
  void run_pass(int pass);
  // The records a pass looks at, one bit a record: those of its tiers and those that changed.
  void pass_candidates(const Pass& pass, int32_t count);
  // A word of the changed records' bits, 0 past their end.
  uint64_t changed_word(int32_t word) const;

  RecordArray<Unit> units_;
  // The records each update tier (1 to 4) held when the frame's tiers were taken, and the records
  // that came or changed world since: the passes read only these units, not every record.
  std::vector<uint64_t> tier_bits_[5];
  std::vector<uint64_t> changed_bits_;
  std::vector<uint64_t> pass_bits_;
  // The world the tiers were taken in; should it change before the passes, they read every record.
  const void* tiers_world_ = nullptr;
  int16_t cursors_[PASS_COUNT] = {};
  int16_t quotas_[PASS_COUNT] = {};
  int32_t circle_models_[CIRCLE_MODELS] = {};
};

extern UnitArray unit_array;
