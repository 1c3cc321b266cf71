// The popup window with its OK and cancel buttons (global `popup_window`).
// Until its subsystem fills it in, the game object's loading only starts and frees it.
#pragma once

class Font2D;

class PopupWindow {
 public:
  void create(int /*x*/, int /*y*/, int /*width*/, int /*height*/, int /*flags*/, Font2D* /*font*/, int /*a*/,
              int /*b*/) {}
  void destroy() {}
};

extern PopupWindow popup_window;
