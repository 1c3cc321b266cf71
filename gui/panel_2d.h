// A panel: the widget that screens are built on.
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class Panel2D {
 public:
  void create(int /*x*/, int /*y*/, int /*width*/, int /*height*/, int /*a*/, int /*b*/, int /*c*/) {
    created = true;
  }
  void destroy() { created = false; }
  bool created = false;
};
