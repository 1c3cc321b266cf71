// Anti-portals of a scene (.POR), the ground meshes of its sectors and the giving up of far
// sectors' video memory.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"
#include "engine3d/vertex_records.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "models/plane.h"
#include "world/world.h"
#include "world/world_scene.h"

namespace {

// Loads quads that block lines of sight or movement, tests segments against them, and gives up
// device buffers of sector meshes outside a set of boxes. Each text entry becomes a record in
// portals_: read_quad fills its corners, then set_up derives the plane and edges that
// hit_by_segment depends on, so the corners must be complete before set_up runs. One of the two
// create methods also mirrors the quad into the engine's scene.
D3DVECTOR cross(const D3DVECTOR& a, const D3DVECTOR& b) {
  return D3DVECTOR{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const D3DVECTOR& a, const D3DVECTOR& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

// The plane comes from the first three corners, so the fourth has to lie in it. The edges wrap
// round from corner 3 to corner 0, which needs corners stored in perimeter order.
void AntiPortal::set_up() {
  plane_from_points(plane, corners[0], corners[1], corners[2]);
  for (int i = 0; i < 4; ++i) edges[i] = corners[(i + 1) % 4] - corners[i];
}

bool AntiPortal::hit_by_segment(const D3DVECTOR& from, const D3DVECTOR& to) const {
  if (!ready) return false;
  const float d0 = plane_distance(plane, from), d1 = plane_distance(plane, to);
  // Two ends strictly on one side cannot cross. The equality test also rejects a segment lying in
  // the plane and keeps the divisor below from being zero. With d0 = 3 and d1 = -1, t is 0.75.
  if ((d0 > 0 && d1 > 0) || (d0 < 0 && d1 < 0) || d0 == d1) return false;
  const float t = d0 / (d0 - d1);
  const D3DVECTOR p = from + (to - from) * t;
  const D3DVECTOR n{plane.a, plane.b, plane.c};
  // The point is inside when no two edges disagree in sign, so either winding works. A zero counts
  // for neither side, which makes a touch on an edge a hit.
  int positive = 0, negative = 0;
  for (int i = 0; i < 4; ++i) {
    const float side = dot(cross(edges[i], p - corners[i]), n);
    if (side > 0) ++positive;
    if (side < 0) ++negative;
  }
  return !(positive && negative);
}

int WorldScene::add_portal_record() {
  if (portal_record_count() >= portal_capacity_) portal_capacity_ += PORTAL_GROWTH;
  portals_.push_back(AntiPortal());
  return portal_record_count() - 1;
}

AntiPortal* WorldScene::portal_record(int index) {
  return index >= 0 && index < portal_record_count() ? &portals_[static_cast<size_t>(index)] : nullptr;
}

int WorldScene::read_anti_portals(FileTxt& text) {
  // Every load reads the quads again: the earlier load's quads are dropped first, so that a scene
  // streamed in and out keeps one set.
  portals_.clear();
  text.next_line();
  while (const char* w = text.next_word())
    if (std::strcmp(w, "Anti-Portal") == 0) create_anti_portal(text);
  return 1;
}

namespace {

// One entry's four corner lines (corners 0, 1, 3, 2) and six skipped lines; a number missing from
// a line leaves that coordinate as it was.
void read_quad(FileTxt& text, D3DVECTOR (&corners)[4], int32_t origin_x, int32_t origin_y) {
  static const char* const formats[4] = {"((%f, %f, %f),", "(%f, %f, %f),", "(%f, %f, %f),",
                                         "(%f, %f, %f)),"};
  // The third text line goes to slot 3 and the fourth to slot 2, which turns the row-by-row order
  // of the text into the perimeter order that set_up needs.
  static const int order[4] = {0, 1, 3, 2};
  text.get_word();
  char line[256];
  for (int i = 0; i < 4; ++i) {
    text.get_line(line, 255);
    // Zeroed first, so an unreadable line yields the scene origin at height 0.
    D3DVECTOR p{0.0f, 0.0f, 0.0f};
    std::sscanf(line, formats[i], &p.x, &p.y, &p.z);
    p.x += float(origin_x);
    p.y += float(origin_y);
    corners[order[i]] = p;
  }
  for (int i = 0; i < 6; ++i) text.get_line(line, 255);
}

}  // namespace

void WorldScene::create_anti_portal(FileTxt& text) {
  Scene* engine = owner ? owner->engine_scene() : nullptr;
  SceneAntiPortal* engine_portal = nullptr;
  // Without a world or an engine scene the quad is still recorded below for the segment tests.
  if (engine) {
    engine_portal = &engine->anti_portal(engine->add_anti_portal());
    engine_portal->head = PortalDesc();
    engine_portal->head.words[0] = portal_owner_;
    engine_portal->head.words[1] = 1;
  }
  AntiPortal& quad = portals_[static_cast<size_t>(add_portal_record())];
  quad.set_ready();
  read_quad(text, quad.corners, origin_x, origin_y);
  // Copied only after read_quad, so the engine receives corners already shifted by the origin and
  // in perimeter order.
  if (engine_portal) std::copy(std::begin(quad.corners), std::end(quad.corners), engine_portal->head.corners);
  quad.set_up();
}

void WorldScene::create_anti_portal_quad(FileTxt& text) {
  AntiPortal& quad = portals_[static_cast<size_t>(add_portal_record())];
  quad.set_ready();
  read_quad(text, quad.corners, origin_x, origin_y);
  quad.set_up();
}

bool WorldScene::segment_hits_anti_portal(float fx, float fy, float fz, float tx, float ty, float tz,
                                          int height) const {
  // The height raises only the start of the segment; the target is used as given.
  const D3DVECTOR from{fx, fy, fz + float(height)}, to{tx, ty, tz};
  for (auto it = portals_.rbegin(); it != portals_.rend(); ++it)
    if (it->hit_by_segment(from, to)) return true;
  return false;
}

// A sector that overlaps at least one box keeps its buffers; with a count of 0 every sector gives
// them up.
void WorldScene::release_sector_video_memory(const BBox* boxes, int count) {
  for (int i = 1; i <= sector_count(); ++i) {
    SceneSector* s = sector(i);
    bool meets = false;
    for (int b = 0; b < count && !meets; ++b) meets = s->box.overlaps(boxes[b]);
    if (meets) continue;
    for (SceneMesh* m : {s->mesh, s->far_mesh}) {
      auto* p = dynamic_cast<Plane*>(m);
      if (p && p->buffer_mode == 0) p->on_device_lost();  // meshes on shared buffers own none
    }
  }
}
