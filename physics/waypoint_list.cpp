/*
 * Keeps a walking path back to front: appending a record extends it towards the start, and point()
 * turns an index along the path into a storage index. init() resets the list around a start and a
 * destination, add_point() and add_record() extend it, and save_record() and load_record() turn it
 * into bytes and back field by field.
 */
#include "physics/waypoint_list.h"

#include "foundation/byte_io.h"

namespace {

Waypoint point_waypoint(int32_t x, int32_t y, int32_t z) {
  return Waypoint{float(x), float(y), float(z), x, y, z, x, y, z};
}

// Field order and widths have to match read_waypoint(): three floats and six 32-bit integers,
// together the 36 bytes of RECORD_SIZE.
void write_waypoint(bytes::Writer& w, const Waypoint& p) {
  w.f32(p.x), w.f32(p.y), w.f32(p.z);
  w.i32(p.ax), w.i32(p.ay), w.i32(p.az);
  w.i32(p.bx), w.i32(p.by), w.i32(p.bz);
}

Waypoint read_waypoint(bytes::Reader& r) {
  Waypoint p;
  p.x = r.f32(), p.y = r.f32(), p.z = r.f32();
  p.ax = r.i32(), p.ay = r.i32(), p.az = r.i32();
  p.bx = r.i32(), p.by = r.i32(), p.bz = r.i32();
  return p;
}

}  // namespace

WaypointList::WaypointList() {
  records_.init(RECORD_SIZE, GROWTH);
}

WaypointList::WaypointList(const WaypointList& other) : WaypointList() {
  copy_from(other);
}

WaypointList& WaypointList::operator=(const WaypointList& other) {
  // copy_from() clears its target first, so assigning a list to itself would lose the records
  // without this check.
  if (this != &other) copy_from(other);
  return *this;
}

WaypointList::~WaypointList() {
  records_.free();
}

void WaypointList::copy_from(const WaypointList& other) {
  records_.clear();
  start = other.start;
  for (int n = 1; n <= other.size(); ++n) records_.add(other.record(n));
}

void WaypointList::clear() {
  records_.clear();
}

void WaypointList::init(int32_t sx, int32_t sy, int32_t sz, int32_t dx, int32_t dy, int32_t dz) {
  records_.clear();  // keeps the room: a refilled list allocates nothing
  start = point_waypoint(sx, sy, sz);
  const Waypoint d = point_waypoint(dx, dy, dz);
  records_.add(&d);
}

void WaypointList::set_point(int32_t x, int32_t y, int32_t z) {
  if (size() > 0) *record(1) = point_waypoint(x, y, z);
}

void WaypointList::add_point(int32_t ax, int32_t ay, int32_t az, int32_t bx, int32_t by, int32_t bz) {
  const Waypoint w{
      float(ax + bx) / 2.0f, float(ay + by) / 2.0f, float(az + bz) / 2.0f, ax, ay, az, bx, by, bz};
  records_.add(&w);
}

void WaypointList::add_record(const Waypoint& w) {
  records_.add(&w);
}

void WaypointList::insert_point(const Waypoint& w) {
  records_.insert_at(1, &w);
}

void WaypointList::remove_point(int i) {
  // With three records, point 1 is record 3 and point 3 is record 1. The start, index 0, cannot be
  // removed.
  if (i >= 1 && i <= size()) records_.del(size() - i + 1);
}

Waypoint* WaypointList::point(int i) {
  if (i == 0) return &start;
  if (i >= 1 && i <= size()) return record(size() - i + 1);
  return nullptr;
}

const Waypoint* WaypointList::point(int i) const {
  return const_cast<WaypointList*>(this)->point(i);
}

void WaypointList::offset(float dx, float dy, float dz) {
  for (int i = 0; i <= size(); ++i) {
    Waypoint& w = *point(i);
    w.x += dx, w.y += dy, w.z += dz;
  }
}

void WaypointList::scale(float sxy, float sz) {
  for (int i = 0; i <= size(); ++i) {
    Waypoint& w = *point(i);
    w.x *= sxy, w.y *= sxy, w.z *= sz;
  }
}

size_t WaypointList::save_record(std::vector<uint8_t>* out) const {
  // The extra one is the start: two records give 4 + 36 * 3 = 112 bytes.
  const size_t length = HEADER_SIZE + size_t(RECORD_SIZE) * size_t(size() + 1);
  if (!out) return length;
  bytes::Writer w(*out);
  w.u16(uint32_t(size()));
  w.u16(RECORD_SIZE);
  write_waypoint(w, start);
  for (int n = 1; n <= size(); ++n) write_waypoint(w, *record(n));
  return length;
}

size_t WaypointList::load_record(const uint8_t* data, size_t size_in) {
  bytes::Reader r(data, size_in);
  if (!r.has(HEADER_SIZE)) return 0;
  const int count = r.u16();
  // Room for all count + 1 waypoints is checked here, so the reads below stay in bounds and init()
  // runs only on a complete form.
  if (r.u16() != RECORD_SIZE || !r.has(size_t(RECORD_SIZE) * size_t(count + 1))) return 0;
  const Waypoint s = read_waypoint(r);
  if (count == 0) {
    // No stored destination: the path ends where it starts.
    init(int32_t(s.x), int32_t(s.y), int32_t(s.z), int32_t(s.x), int32_t(s.y), int32_t(s.z));
    return r.pos();
  }
  const Waypoint d = read_waypoint(r);
  // The destination is rebuilt from its position cut to whole numbers, 12.7 becoming 12; its
  // stored edge ends are not used.
  init(int32_t(s.x), int32_t(s.y), int32_t(s.z), int32_t(d.x), int32_t(d.y), int32_t(d.z));
  for (int n = 2; n <= count; ++n) {
    const Waypoint w = read_waypoint(r);
    // This sets the position to the middle of the edge; the next line puts back the stored one,
    // which offset() or scale() may have moved.
    add_point(w.ax, w.ay, w.az, w.bx, w.by, w.bz);
    *record(size()) = w;
  }
  return r.pos();
}
