// The visible set of a camera in portal mode: a flood from the start sector through the portals it
// sees, then a narrowing that gives each sector seen through exactly one portal chain the clip planes
// of that chain (a sector seen through several gets the full view).
#include "engine3d/camera.h"
#include "engine3d/portal.h"
#include "engine3d/scene.h"
#include "engine3d/scene_sector.h"

void Scene::portal_traversal(Camera& camera, SceneSector* start) {
  for (SceneSector* s : sectors) {
    s->inbound = 0;
    s->done = s->reached = 0;
    for (Portal* p : s->portals) p->processed = p->open = 0;
  }
  visible.clear();
  visible.push_back(start);
  start->clip_plane_count = 0;
  for (int i = 0; i < camera.clip_plane_count() && i < SceneSector::MAX_CLIP_PLANES; ++i)
    camera.get_clip_plane(i, start->clip_planes[start->clip_plane_count++]);
  start->inbound = 1;
  start->reached = 1;

  // Flood, breadth first over the growing list.
  for (size_t i = 0; i < visible.size(); ++i) {
    SceneSector* s = visible[i];
    for (Portal* p : s->portals) {
      SceneSector* t = p->other_sector(s);
      if (!t || p->open || !p->is_visible(s, camera)) continue;
      if (t->inbound == 0) visible.push_back(t);
      p->open = 1;
      p->direction = t == p->sector_b ? 1 : 0;
      ++t->inbound;
    }
  }

  // Narrowing.
  size_t reached = 1;
  int u = 0;
  while (reached < visible.size()) {
    int progress = 0;
    size_t i = static_cast<size_t>(u < 0 ? 0 : u);
    u = -1;
    while (i < visible.size()) {
      SceneSector* s = visible[i];
      if (s->inbound == 0) {
        visible.erase(visible.begin() + static_cast<std::ptrdiff_t>(i));
        for (Portal* p : s->portals) {
          if (!p->open || p->near_sector() != s) continue;
          p->open = 0;
          if (SceneSector* far = p->far_sector()) --far->inbound;
        }
        ++progress;
        continue;
      }
      if (s->reached && !s->done) {
        s->done = 1;
        for (Portal* p : s->portals) {
          if (p->processed) continue;
          SceneSector* t = p->other_sector(s);
          if (t && !t->reached && p->open && t == p->far_sector()) {
            if (p->in_front(s->clip_planes, s->clip_plane_count)) {
              if (t->inbound == 1) {
                int n = 0;
                p->clip_view(s, camera, s->clip_planes, s->clip_plane_count, t->clip_planes, n);
                t->clip_plane_count = n;
                t->reached = 1;
                ++reached;
              }
            } else {
              p->open = 0;
              --t->inbound;
            }
            ++progress;
            p->processed = 1;
          } else if (t && p->open && t == p->near_sector()) {
            if (t->inbound > 0) {
              s->done = 0;  // waits for the sector it is seen from
            } else {
              --s->inbound;
              p->open = 0;
              p->processed = 1;
              ++progress;
            }
          } else {
            s->done = 0;
          }
        }
      }
      if (u < 0 && !s->done && !s->reached) u = static_cast<int>(i);
      ++i;
    }
    if (progress) continue;
    if (u < 0) break;
    // No progress: the first waiting sector is drawn with the full view.
    SceneSector* s = visible[static_cast<size_t>(u)];
    s->clip_plane_count = 0;
    s->reached = 1;
    ++reached;
    ++u;
  }
}
