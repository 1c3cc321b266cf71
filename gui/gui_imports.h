// What the 2D interface kit imports from the layers above it (global `gui_imports`): the hover help
// of the help box. The top layer connects every slot at start-up; an unset slot is a fatal error
// naming it.
#pragma once

#include "foundation/import.h"

struct GuiImports {
  // The hover region of a help topic, or of a title and text; rectangles pass the third corner as
  // -1, -1.
  Import<void(int, int, int, int, const char*, int, int)> set_hover_text{"gui.set_hover_text"};
  Import<void(int, int, int, int, const char*, const char*, int, int)> set_hover_text_2{
      "gui.set_hover_text_2"};

  template <class F>
  void each(F&& f) {
    f(set_hover_text), f(set_hover_text_2);
  }
};

extern GuiImports gui_imports;
