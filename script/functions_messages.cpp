// Messages, screens and the flow between parts (ids 4, 8, 304-307, 329, 344-346, 356, 357, 364-370,
// 385, 392, 398, 403, 404, 406): the calls with which an event script talks to the player and hands
// the screen over for a while.
#include <algorithm>
#include <cstring>
#include <string>

#include "control/player_controller.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/remap_key_system.h"
#include "game/scenario.h"
#include "gui/title_screen.h"
#include "items/facility_array.h"
#include "media/mouse_key.h"
#include "script/script_families.h"
#include "script/script_function.h"
#include "script/script_imports.h"
#include "script/script_screen_text.h"
#include "units/unit.h"
#include "units/unit_array.h"

namespace {

// Each handler here takes its arguments from the ScriptCall, acts through script_imports or a
// shared object such as title_screen, and leaves its result with call.answer. The table at the end
// ties the handlers to their script ids. Where a handler opens a screen that the script can wait
// for, its entry carries a second function that reports whether that screen is gone. The numbered
// kill panels share three helpers, and the thin handlers for each panel only add the panel number.
constexpr int32_t GOOD_ENDING = 0, BAD_ENDING = 1;
constexpr size_t GAME_OVER_TEXT_MAX = 255;
constexpr const char* PORTRAIT_SPEAKER = "TMESS";
constexpr int NUMBER_STYLE_PLAIN = 4;
constexpr int32_t PANEL_1 = 1, PANEL_2 = 2;

// The voice of the dialog line that argument n names; 0 when none.
int32_t line_voice(ScriptCall& call, int n) {
  return call.voice(n);
}

// Asks only whether the array yields a unit. Death is not looked at, so a dead unit whose record
// is still there counts as present.
bool unit_present(int32_t recno) {
  return unit_array[recno] != nullptr;
}

// The message names a line of the script's dialog text or stands as written (at most 255
// characters); the controlled hero, when alive, stops.
void call_gameover_msg(ScriptCall& call) {
  // Taking the part from position 0 works for an empty text too; a text of 300 characters loses
  // its last 45.
  const std::string text = call.text(0).substr(0, GAME_OVER_TEXT_MAX);
  script_imports.game_over_message(text.c_str());
  const int32_t hero = int32_t(player_controller.unit_recno);
  // The range and the deletion mark are tested before the record is fetched. Without a living hero
  // nobody is stopped, but the message has been handed over and the answer is still 1.
  if (hero > 0 && hero <= unit_array.size() && !unit_array.is_deleted(hero))
    if (Unit* u = unit_array[hero]; u && !u->is_dead()) u->stop();
  call.answer(1);
}

void get_read_letter_once(ScriptCall& call) {
  call.answer(script_imports.last_letter_read());
}

void start_buy_interface(ScriptCall& call) {
  const int32_t facility = call.integer(0), customer = call.integer(1);
  // Both the facility and the customer must exist; otherwise the answer is 0, no shop opens and
  // the cursor stays as it was.
  if (!facility_array[facility] || !unit_present(customer)) return call.answer(0);
  script_imports.open_shop(facility, customer);
  mouse.hide_cursor();
  call.answer(1);
}

// Asks whether a shop is open at all, not whether this call's shop is. It therefore gives 1 at
// once after a refused start, unless another shop is up.
int shop_closed(ScriptCall&) {
  return script_imports.shop_open() ? 0 : 1;
}

void close_inventory_interface(ScriptCall& call) {
  script_imports.close_unit_attributes();
  call.answer(1);
}

void show_objective(ScriptCall& call) {
  script_imports.show_objectives();
  call.answer(1);
}

// The load screen's interlude with the part's picture; it goes back to play by itself.
void start_scenario_part_interface(ScriptCall& call) {
  // Only the low byte of the argument counts: 256 becomes 0 and -1 becomes 255.
  script_imports.start_interlude(static_cast<uint8_t>(call.integer(0) & 0xFF));
  call.answer(1);
}

// A negative time becomes 0 before the cast; without that, -1 would turn into 4294967295
// milliseconds.
uint32_t milliseconds(ScriptCall& call, int n) {
  return static_cast<uint32_t>(std::max(call.integer(n), 0));
}

void display_title_screen(ScriptCall& call) {
  const std::string text = call.text(0);
  const uint32_t fade_in = milliseconds(call, 1), hold = milliseconds(call, 2),
                 fade_out = milliseconds(call, 3);
  // The fourth argument is the whole length of the title and not the hold time: fades of 500 and a
  // hold of 2000 give 3000.
  title_screen.show(frame_clock.game_ms, text.c_str(), fade_in + hold + fade_out, fade_in, fade_out);
  call.answer(1);
}

int title_done(ScriptCall&) {
  return title_screen.is_done();
}

// A box with "TMESS" as its speaker when the flag is given and set.
void attention_call_message(ScriptCall& call) {
  const std::string text = call.text(0);
  const char* speaker = call.integer(1) != 0 ? PORTRAIT_SPEAKER : nullptr;
  call.answer(script_imports.add_message(text.c_str(), speaker, 0));
}

// The speaker is a name or a unit's record number; any other value adds nothing.
void attention_call_message_2(ScriptCall& call) {
  const std::string text = call.text(0);
  // The voice comes from the same argument as the text, so both belong to one dialog line.
  const int32_t voice = line_voice(call, 0);
  switch (call.type(1)) {
    case ScriptValueType::string: {
      const std::string speaker = call.argument(1)->text;
      return call.answer(script_imports.add_message(text.c_str(), speaker.c_str(), voice));
    }
    case ScriptValueType::integer: {
      const int32_t unit = call.integer(1);
      // An absent unit is passed on as 0 instead of being refused, so the call still goes through
      // to add_unit_message.
      return call.answer(script_imports.add_unit_message(text.c_str(), unit_present(unit) ? unit : 0, voice));
    }
    default:
      // Leaves without calling answer, so the script gets no new result from this call.
      return;
  }
}

void set_attention_call_message_voice(ScriptCall& call) {
  call.answer(script_imports.set_message_voice(call.integer(0), line_voice(call, 1)));
}

// 1 when no box with the text is up.
void is_attention_call_message_shown(ScriptCall& call) {
  const std::string text = call.text(0);
  call.answer(script_imports.message_shown(text.c_str()) ? 0 : 1);
}

// Queued: the next display pass draws it once.
void display_string(ScriptCall& call) {
  // The script gives the text first and the two integers after it, while queue takes the integers
  // first.
  script_screen_texts.queue(call.integer(1), call.integer(2), call.text(0));
  call.answer(1);
}

void display_number(ScriptCall& call) {
  // The number is turned into text and then takes the same queue as display_string, so it too is
  // drawn for a single pass.
  script_screen_texts.queue(call.integer(1), call.integer(2),
                            Misc::number_text(call.integer(0), NUMBER_STYLE_PLAIN));
  call.answer(1);
}

// Pairs a name that a script may write with the action number under which the key bindings are
// looked up.
struct KeyAction {
  const char* name;
  int action;
};
// Names may share an action: DEFEND and DOWN_ATTACK both lead to 12, INTERACT and RIDE both to 17,
// so each pair yields the same key text.
constexpr KeyAction KEY_ACTIONS[] = {
    {"A_ATTACK", 13},
    {"B_ATTACK", 14},
    {"DEFEND", 12},
    {"DOWN_ATTACK", 12},
    {"ARROW_SHOOTING", 18},
    {"INTERACT", 17},
    {"RIDE", 17},
    {"CHARACTER_INTERFACE", 35},
    {"USE_HEAL_ITEM", 19},
    {"COMBO_INTERFACE", 36},
    {"SWITCH_CHARACTER", 24},
    {"FORWARD", 4},
    {"BACKWARD", 5},
    {"TURN_RIGHT", 9},
    {"SHIFT_LEFT", 6},
    {"SHIFT_RIGHT", 7},
    {"SHIFT", 3},
    {"SHIFT_CAMERA", 2},
    {"ZOOM_IN", 48},
    {"ZOOM_OUT", 49},
    {"ENERGY_ATTACK", 15},
    {"SWITCH_ZERA", 25},
    {"SWITCH_BRUL", 26},
    {"SWITCH_KORLEM", 27},
    {"GAME_OBJECTIVE_KEY", 40},
    {"RTS_MODE", 23},
    {"TURN_LEFT", 8},
};

// The key, button or mouse button bound to the named action in the controller's mode; the action's
// own text in any other mode. An unknown name leaves the result as it was.
void get_key_string(ScriptCall& call) {
  const std::string name = call.text(0);
  const KeyAction* found = nullptr;
  // The loop runs to the end, but the inner choice keeps the first match. Case is ignored, so
  // "ride" finds RIDE and action 17.
  for (const KeyAction& k : KEY_ACTIONS)
    if (Misc::equal_nocase(k.name, name.c_str())) found = found ? found : &k;
  if (!found) return;
  const int mode = player_controller.mode;
  if (mode == RemapKeySystem::SCHEME_KEYBOARD || mode == RemapKeySystem::SCHEME_PAD ||
      mode == RemapKeySystem::SCHEME_MOUSE) {
    // The description depends on the mode as well as the action. A null one is answered as an
    // empty text, so answer_text gets a real string in either case.
    const char* desc = remap_key_system.key_desc(mode, found->action);
    return call.answer_text(desc ? desc : "");
  }
  const KeyBinding* b = remap_key_system.binding(found->action);
  // The name sits in an array of fixed size, so strnlen stops at its end even if no zero byte
  // closes it. A missing binding answers an empty text.
  call.answer_text(b ? std::string_view(b->name, strnlen(b->name, sizeof b->name)) : std::string_view());
}

void set_kill_limit(ScriptCall& call, int32_t panel) {
  const int32_t limit = call.integer(0);
  // A limit below 1 is refused before the panel is touched, so an earlier limit stays in force.
  if (limit < 1) return call.answer(0);
  script_imports.set_kill_limit(panel, limit);
  call.answer(1);
}

// A panel already shown keeps its kind.
void start_kill_panel(ScriptCall& call, int32_t panel) {
  // The kind is the low byte of the argument and is read only when the panel is not up. The answer
  // is 1 in both cases, so a script cannot tell from it whether a panel was started.
  if (!script_imports.kill_panel_shown(panel))
    script_imports.start_kill_panel(panel, static_cast<uint8_t>(call.integer(0) & 0xFF));
  call.answer(1);
}

void end_kill_panel(ScriptCall& call, int32_t panel) {
  script_imports.end_kill_panel(panel);
  call.answer(1);
}

void set_kill_citizen_limit(ScriptCall& call) {
  set_kill_limit(call, PANEL_1);
}
void start_kill_interface(ScriptCall& call) {
  start_kill_panel(call, PANEL_1);
}
void end_kill_interface(ScriptCall& call) {
  end_kill_panel(call, PANEL_1);
}
// This handler and the two after it repeat the three above for the second panel.
void set_kill_citizen_limit_2(ScriptCall& call) {
  set_kill_limit(call, PANEL_2);
}
void start_kill_interface_2(ScriptCall& call) {
  start_kill_panel(call, PANEL_2);
}
void end_kill_interface_2(ScriptCall& call) {
  end_kill_panel(call, PANEL_2);
}

void show_scenario_brief(ScriptCall& call) {
  script_imports.open_objective_menu();
  call.answer(1);
}

// Turns the open state around, so that 1 means the script's wait for id 385 is over.
int objective_menu_closed(ScriptCall&) {
  return script_imports.objective_menu_open() ? 0 : 1;
}

// The flag is not read.
void set_victory_display_flag(ScriptCall& call) {
  // The pause comes first and does not depend on whether the final victory screen opens.
  script_imports.pause_game();
  if (script_imports.open_final_victory())
    if (Scenario* s = script_imports.scenario())
      for (int32_t& t : s->count_time) t = 0;
  call.answer(1);
}

void show_letter_interface(ScriptCall& call) {
  script_imports.open_letter(call.integer(0));
  call.answer(1);
}

int letter_closed(ScriptCall&) {
  return script_imports.letter_open() ? 0 : 1;
}

void is_objective_menu_opened_in_scenario(ScriptCall& call) {
  const Scenario* s = script_imports.scenario();
  // Without a scenario the answer is 0, the same as for a book that was not opened.
  call.answer(s ? s->objective_book_opened : 0);
}

void show_ending(ScriptCall& call) {
  // The kind is compared after being cut to its low byte: 256 counts as 0 and opens the good
  // ending, while -1 becomes 255 and opens nothing. The answer is 1 even then.
  const int32_t kind = call.integer(0) & 0xFF;
  if (kind == GOOD_ENDING || kind == BAD_ENDING) script_imports.open_ending(kind);
  call.answer(1);
}

// Ids 304, 329, 385 and 398 have a second function, which tells when their screen is over; the
// other calls are finished once their handler returns.
constexpr ScriptFunctionEntry functions[] = {
    {4, call_gameover_msg},
    {8, get_read_letter_once},
    {304, start_buy_interface, shop_closed},
    {305, close_inventory_interface},
    {306, show_objective},
    {307, start_scenario_part_interface},
    {329, display_title_screen, title_done},
    {344, attention_call_message},
    {345, attention_call_message_2},
    {346, set_attention_call_message_voice},
    {356, display_string},
    {357, display_number},
    {364, get_key_string},
    {365, set_kill_citizen_limit},
    {366, start_kill_interface},
    {367, end_kill_interface},
    {368, set_kill_citizen_limit_2},
    {369, start_kill_interface_2},
    {370, end_kill_interface_2},
    {385, show_scenario_brief, objective_menu_closed},
    {392, set_victory_display_flag},
    {398, show_letter_interface, letter_closed},
    {403, is_objective_menu_opened_in_scenario},
    {404, is_attention_call_message_shown},
    {406, show_ending},
};

}  // namespace

// The span refers to the static table without copying it, so it stays valid for the whole run.
std::span<const ScriptFunctionEntry> script_functions_messages() {
  return functions;
}
