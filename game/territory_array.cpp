/*
 * Keeps a list of named regions, tests ground points against their shapes, and saves and loads
 * them as fixed-size records. A territory's number is its place in the list plus one, and adding,
 * sorting, deleting and reading all keep recno in step with that. Each tick, process refreshes the
 * player flags of all territories when there is a controlled unit, but looks for foreign units in
 * one territory at most; next_check_ carries the turn from tick to tick.
 */
#include "game/territory_array.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "game/save_stream.h"

TerritoryArray territory_array;

int TerritoryArray::add() {
  records_.emplace_back();
  records_.back().recno = count();
  return count();
}

// The pointer goes into the vector's storage: adding or reading can leave it dangling, and after a
// sort or a deletion it may show another territory.
Territory* TerritoryArray::operator[](int n) {
  return n >= 1 && n <= count() ? &records_[static_cast<size_t>(n - 1)] : nullptr;
}

int TerritoryArray::write(SaveWriter& w) const {
  if (!w.raw_u32(static_cast<uint32_t>(count()))) return 0;
  for (const Territory& t : records_) {
    uint8_t rec[Territory::RECORD_SIZE];
    t.write_record(rec);
    if (!w.record(rec, sizeof rec)) return 0;
  }
  return 1;
}

// The old territories are dropped first, and a failure midway leaves those read so far in the
// list.
int TerritoryArray::read(SaveReader& r) {
  clear();
  uint32_t saved = 0;
  if (!r.raw_u32(&saved) || !r.check_count(saved, 0xFFFF, r.min_record(), "territories")) return 0;
  for (uint32_t i = 0; i < saved; ++i) {
    uint8_t rec[Territory::RECORD_SIZE];
    if (!r.record(rec, sizeof rec)) return 0;
    Territory t;
    if (!t.read_record(rec)) return r.fail("a territory with more than 4 shapes");
    const int n = add();
    // The number in the record gives way to the place in the list; otherwise the copy below would
    // overwrite the one add gave.
    t.recno = n;
    records_[static_cast<size_t>(n - 1)] = t;
  }
  return 1;
}

void TerritoryArray::sort_by_name() {
  // Stable, so names that differ only in case keep their order, and with it which of them
  // find_by_name answers.
  std::stable_sort(records_.begin(), records_.end(),
                   [](const Territory& a, const Territory& b) { return strcasecmp(a.name, b.name) < 0; });
  for (int i = 0; i < count(); ++i) records_[static_cast<size_t>(i)].recno = i + 1;
}

int TerritoryArray::find_by_name(const char* name) const {
  for (int n = count(); n >= 1; --n)
    if (strcasecmp(records_[static_cast<size_t>(n - 1)].name, name) == 0) return n;
  return 0;
}

void TerritoryArray::del(int n) {
  if (n < 1 || n > count()) return;
  records_.erase(records_.begin() + (n - 1));
  // Deleting 2 of 4 leaves a count of 3, and the old 3 and 4 become 2 and 3. next_check_ may now
  // lie past the end; process pulls it back.
  for (int i = n; i <= count(); ++i) records_[static_cast<size_t>(i - 1)].recno = i;
}

bool Territory::contains(float x, float y) const {
  for (int i = 0; i < shape_count && i < MAX_SHAPES; ++i) {
    const TerritoryShape& s = shapes[i];
    const int32_t* v = s.values;
    bool inside = false;
    if (s.kind == 0) {
      inside = float(v[0]) <= x && x <= float(v[2]) && float(v[1]) <= y && y <= float(v[3]);
    } else if (s.kind == 1) {
      const double dx = double(x) - v[0], dy = double(y) - v[1];
      // The square is taken in 64 bits because a radius of 50000 already overflows 32. A point on
      // the rim is outside: radius 5 and offset (3, 4) compare 25 > 25.
      inside = double(int64_t{s.radius} * s.radius) > dx * dx + dy * dy;
    } else if (s.kind == 2) {
      inside = true;
      for (int e = 0; e < 4 && inside; ++e) {
        const double ax = v[2 * e], ay = v[2 * e + 1];
        // The remainder closes the outline: edge 3 runs from values 6 and 7 back to 0 and 1. For
        // corners (0,0), (10,0), (10,10), (0,10) the point (5,5) gives -50 on each edge; listed
        // the other way round it gives +50 and nothing is inside.
        const double bx = v[(2 * e + 2) % 8], by = v[(2 * e + 3) % 8];
        inside = (double(x) - ax) * (by - ay) - (double(y) - ay) * (bx - ax) < 0;
      }
    }
    if (inside) return true;
  }
  return false;
}

namespace {

// Copies bytes because a place in the record need not be aligned for an int32_t; the byte order is
// the machine's own.
void put_i32(uint8_t* at, int32_t v) {
  std::memcpy(at, &v, 4);
}
int32_t get_i32(const uint8_t* at) {
  int32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

}  // namespace

// The fields fill all 224 bytes without a gap, so a moved or widened one overlaps its neighbour,
// and read_record must change with it.
void Territory::write_record(uint8_t* out) const {
  std::memset(out, 0, RECORD_SIZE);
  put_i32(out, recno);
  std::memcpy(out + 4, name, 33);
  out[37] = static_cast<uint8_t>(settlement);
  out[38] = static_cast<uint8_t>(type);
  out[39] = static_cast<uint8_t>(shape_count);
  for (int i = 0; i < 4; ++i) put_i32(out + 40 + 4 * i, positions[i]);
  put_i32(out + 56, nation);
  std::memcpy(out + 60, script_name, 8);
  out[68] = state;
  out[69] = disable_being_attacked;
  out[70] = occupied;
  out[71] = player_inside;
  for (int s = 0; s < MAX_SHAPES; ++s) {
    out[72 + s] = static_cast<uint8_t>(shapes[s].kind);
    // Values are grouped by index, not by shape: value 1 of shape 2 lies at 76 + 16 + 8 = 100.
    for (int k = 0; k < 8; ++k) put_i32(out + 76 + 16 * k + 4 * s, shapes[s].values[k]);
    put_i32(out + 204 + 4 * s, shapes[s].radius);
  }
  std::memcpy(out + 220, &occupied_since, 4);
}

bool Territory::read_record(const uint8_t* in) {
  // Tested before anything is assigned, so a refused record leaves the territory as it was. The
  // byte is unsigned, so a count of -1, saved as 255, is refused too.
  if (in[39] > MAX_SHAPES) return false;
  *this = Territory();
  recno = get_i32(in);
  std::memcpy(name, in + 4, 33);
  // The name may fill all 33 bytes of a record; sorting and searching need the end mark.
  name[32] = 0;
  settlement = in[37];
  type = in[38];
  shape_count = in[39];
  for (int i = 0; i < 4; ++i) positions[i] = get_i32(in + 40 + 4 * i);
  nation = get_i32(in + 56);
  std::memcpy(script_name, in + 60, 8);
  script_name[8] = 0;
  state = in[68];
  disable_being_attacked = in[69];
  occupied = in[70];
  player_inside = in[71];
  for (int s = 0; s < MAX_SHAPES; ++s) {
    // A kind of -1 is saved as 255 and turned back here; contains finds no point in such a shape.
    shapes[s].kind = in[72 + s] == 255 ? -1 : in[72 + s];
    for (int k = 0; k < 8; ++k) shapes[s].values[k] = get_i32(in + 76 + 16 * k + 4 * s);
    shapes[s].radius = get_i32(in + 204 + 4 * s);
  }
  std::memcpy(&occupied_since, in + 220, 4);
  return true;
}

void TerritoryArray::process(const TerritoryUnits& units, uint32_t now) {
  const int n = count();
  if (n == 0) return;
  if (units.has_controlled) {
    // Runs downward, so where territories overlap the lowest number is written last and stays.
    // Outside all of them the unit's word keeps its old value.
    for (int i = n; i >= 1; --i) {
      Territory& t = records_[static_cast<size_t>(i - 1)];
      const bool inside = t.contains(units.controlled_x, units.controlled_y);
      // Entering or leaving is a notice at most every few seconds; it has nothing to show yet.
      const bool crossed = inside != (t.player_inside != 0);
      // With a notice at 10000, a crossing at 13000 is not noted but one at 14000 is.
      if (crossed && now - last_notice_time_ >= NOTICE_INTERVAL_MS) last_notice_time_ = now;
      t.player_inside = inside;
      if (inside && units.controlled_territory) *units.controlled_territory = static_cast<int16_t>(i);
    }
  }
  // clear leaves 0 here, and a deletion can leave a number past the end.
  if (next_check_ > n) next_check_ = n;
  if (next_check_ < 1) next_check_ = 1;
  const int start = next_check_;
  Territory* checked = nullptr;
  for (int k = 0; k < n; ++k) {
    // Looks from start onwards and wraps: with 3 territories and start 3 the order is 3, 1, 2.
    Territory& t = records_[static_cast<size_t>((start - 1 + k) % n)];
    if (t.nation != -1 && !t.disable_being_attacked) {
      checked = &t;
      break;
    }
  }
  if (!checked) return;
  bool found = false;
  if (checked->shape_count > 0) {
    for (const TerritoryUnits::Unit& u : units.units) {
      if (u.update_tier > 3 || u.nation == checked->nation) continue;
      if (u.type_kind == 2 || u.type_kind == 7) continue;
      if (u.type_class == 0 || u.type_class == 8 || u.type_class == 9) continue;
      if (u.prisoner || u.dead) continue;
      // Units of nation 0 skip the relation test and so count as foreign.
      if (u.nation != 0 && units.relation && units.relation(u.nation, checked->nation) == 4) continue;
      if (!checked->contains(u.x, u.y)) continue;
      found = true;
      break;
    }
  }
  // Set only on the change from empty to occupied, so it keeps the time the occupation began.
  if (found && !checked->occupied) checked->occupied_since = now;
  checked->occupied = found;
  // Moves on from start, not from the territory checked: with 5 territories, start 2 leads to 3
  // even if 4 was the one checked, and 5 leads to 1.
  next_check_ = start % n + 1;
}
