/*
 * Collects texts in call order and draws them in that order; draw empties the queue, so a text
 * that should stay must be queued again.
 */
#include "script/script_screen_text.h"

#include <utility>

#include "engine3d/colour.h"
#include "gui/font_2d.h"

ScriptScreenTexts script_screen_texts;

void ScriptScreenTexts::queue(int32_t x, int32_t y, std::string text) {
  queued.push_back(ScriptScreenText{x, y, std::move(text)});
}

void ScriptScreenTexts::draw() {
  const Colour white(255, 255, 255, 255);
  for (const ScriptScreenText& t : queued) font_testfont.draw_text(t.x, t.y, LAYER, t.text.c_str(), white);
  queued.clear();
}
