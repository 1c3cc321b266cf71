// The help box screen (global `help_box`).
// Until its subsystem fills it in, the game object's loading only starts and frees it, and a hover
// region handed to it is only kept as the newest one (nothing shows it).
#pragma once

#include <string>

class HelpBox {
 public:
  void build() {}
  void free() {}
  // The hover region of a help topic, or of a title and text; rectangles pass the third corner as
  // -1, -1.
  void set_hover_text(int x1, int y1, int x2, int y2, const char* topic, int x3, int y3) {
    keep(x1, y1, x2, y2, x3, y3);
    hover_topic = topic ? topic : "";
  }
  void set_hover_text_2(int x1, int y1, int x2, int y2, const char* title, const char* text, int x3, int y3) {
    keep(x1, y1, x2, y2, x3, y3);
    hover_topic = std::string(title ? title : "") + "\n" + (text ? text : "");
  }

  int hover[6] = {};
  std::string hover_topic;

 private:
  void keep(int x1, int y1, int x2, int y2, int x3, int y3) {
    const int v[6] = {x1, y1, x2, y2, x3, y3};
    for (int i = 0; i < 6; ++i) hover[i] = v[i];
  }
};

extern HelpBox help_box;
