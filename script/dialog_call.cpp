// The DIALOG call: shows lines and questions in the dialog boxes and reads the answers.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "control/cut_scene_interface.h"
#include "foundation/error_reporter.h"
#include "media/speech_script.h"
#include "script/dialog_box_manager.h"
#include "script/dialog_voice_list.h"
#include "script/script.h"
#include "script/script_calls.h"
#include "script/script_function.h"
#include "script/script_value.h"

namespace {

constexpr int32_t ADD_DIALOG = 316;
constexpr int32_t DEL_DIALOG = 317;
constexpr int32_t DEL_ALL_DIALOG = 318;
constexpr int32_t ADD_CHOICE_DIALOG = 319;
constexpr int32_t GET_CHOICE = 320;
constexpr int32_t DIALOG_TEXT = 321;
constexpr int32_t SET_DIALOG_VOICE = 322;

// Whether the second text of a line reads as a speech script.
bool reads_as_speech(const char* text, int32_t size) {
  // Decided by a trial load into a throwaway script; the box makes its own track later, when it
  // first needs one.
  SpeechScript probe;
  return probe.load_text(text, size);
}

// The pack of the script's voices, "" without a script.
std::string pack_of(const ScriptNode& node) {
  const Script* root = script_root_of(node);
  return root ? voice_pack_of(root->name()) : std::string();
}

}  // namespace

// Climbs the parents to the top of the tree. A node that does not hang under a script gives null,
// and callers test for that.
const Script* script_root_of(const ScriptNode& node) {
  const ScriptNode* n = &node;
  while (n->kind() != ScriptNodeKind::script && n->parent()) n = n->parent();
  return n->kind() == ScriptNodeKind::script ? static_cast<const Script*>(n) : nullptr;
}

// Looks a key up in the script's dialog text only when it begins with `[`. Any other string, an
// unknown key or a node without a script is taken as the text itself, with no speech and no voice
// searched.
DialogLineOfKey dialog_line_of_key(ScriptNode& node, const std::string& key) {
  DialogLineOfKey line;
  const Script* root = script_root_of(node);
  const DialogTextResource* texts = root ? root->dialog_text() : nullptr;
  const int at = texts && !key.empty() && key[0] == '[' ? texts->find(key.c_str()) : 0;
  if (!at) {
    line.text = key.substr(0, SCRIPT_STRING_MAX);
    return line;
  }
  const DialogLine* l = texts->line(at);
  line.text = std::string(l->text.substr(0, SCRIPT_STRING_MAX));
  if (l->has_second && !l->second.empty()) {
    // The box keeps the size in 16 bits, so a longer text is cut to 32767 bytes here, before the
    // trial load, and what was tested is what gets used.
    const int32_t size = static_cast<int32_t>(std::min<size_t>(l->second.size(), INT16_MAX));
    if (reads_as_speech(l->second.data(), size)) {
      // Points into the script's dialog text without copying it, and the box does not own it
      // either, so that text must outlive the box.
      line.speech = l->second.data();
      line.speech_size = size;
    } else {
      error_reporter.warn(
          "%s: the second text of dialog line %d is not a speech script: the line types out "
          "without lip sync.",
          root->file_name.empty() ? root->name().c_str() : root->file_name.c_str(), int(l->id));
    }
  }
  // `root` cannot be null here: a line was found, and that took a script with dialog text.
  line.voice = dialog_voice_list.find_line(voice_pack_of(root->name()).c_str(), key.c_str());
  return line;
}

// Arguments count from 1 and a missing one reads as 0. A real is handed over as its bit pattern,
// not rounded: 1.0 gives 1065353216.
int32_t DialogCall::integer(int n) const {
  if (n < 1 || n > statement_count()) return 0;
  const ScriptValue& v = statement(n)->value;
  if (v.type == ScriptValueType::integer) return v.integer;
  if (v.type == ScriptValueType::real) return std::bit_cast<int32_t>(v.real);
  return 0;
}

// A missing argument and one that is not a string both read as empty text.
std::string DialogCall::text(int n) const {
  if (n < 1 || n > statement_count()) return {};
  const ScriptValue& v = statement(n)->value;
  return v.type == ScriptValueType::string ? v.text : std::string();
}

// `value` is the call's result, and for the two adding calls also its memory: `poll` finds the
// question again by the box number stored there.
void DialogCall::call(int32_t context) {
  // A function put in the table for the id (a test's recorder) takes the call.
  if (script_function_entry(function_id)) return FuncCall::call(context);
  const int written = statement_count();
  switch (function_id) {
    case ADD_DIALOG: {
      value.type = ScriptValueType::integer;
      const int32_t unit = integer(1);
      // A new line replaces all boxes on show, so at most one line or question made by these calls
      // exists at a time.
      dialog_box_manager.del_all();
      const DialogLineOfKey line = dialog_line_of_key(*this, text(2));
      int l = -1, t = -1, r = -1, b = -1;
      // The rectangle comes with 6 or 7 arguments and the seventh is not read; 2 or 3 give the
      // default one. Any other number adds no box, though the old ones are already gone.
      if (written == 6 || written == 7) {
        l = static_cast<int16_t>(integer(3)), t = static_cast<int16_t>(integer(4));
        r = static_cast<int16_t>(integer(5)), b = static_cast<int16_t>(integer(6));
      } else if (written != 2 && written != 3) {
        return;
      }
      value.integer = dialog_box_manager.add(unit, line.text.c_str(), line.voice, DialogBoxManager::LAYER,
                                             line.speech, line.speech_size, l, t, r, b);
      return;
    }
    case DEL_DIALOG:
      dialog_box_manager.del(integer(1));
      return;
    case DEL_ALL_DIALOG:
      dialog_box_manager.del_all();
      return;
    case ADD_CHOICE_DIALOG: {
      value.type = ScriptValueType::integer;
      const int32_t unit = integer(1);
      dialog_box_manager.del_all();
      const std::string key = text(2);
      const DialogLineOfKey question = key.empty() ? DialogLineOfKey{} : dialog_line_of_key(*this, key);
      const int box =
          dialog_box_manager.add(unit, question.text.c_str(), question.voice, DialogBoxManager::LAYER,
                                 question.speech, question.speech_size, -1, -1, -1, -1);
      value.integer = box;
      // Answers come in pairs of text and flag from the third argument on, so the one at `k` has
      // the number (k - 1) / 2: 3 gives 1, 5 gives 2. `GET_CHOICE` returns that number, or 0 while
      // nothing is chosen.
      for (int k = 3; k <= written; k += 2) {
        const DialogLineOfKey answer = dialog_line_of_key(*this, text(k));
        // An answer written without its flag is shown disabled.
        const int enabled = k + 1 <= written && integer(k + 1) != 0 ? 1 : 0;
        dialog_box_manager.add_choice_box(box, answer.text.c_str(), enabled, -1, -1, -1, -1);
      }
      return;
    }
    case GET_CHOICE:
      value.type = ScriptValueType::integer;
      value.integer = dialog_box_manager.get_choice(integer(1));
      return;
    case DIALOG_TEXT:
      value.type = ScriptValueType::string;
      value.text = dialog_line_of_key(*this, text(1)).text;
      return;
    case SET_DIALOG_VOICE: {
      value.type = ScriptValueType::integer;
      const int32_t voice = dialog_voice_list.find_line(pack_of(*this).c_str(), text(2).c_str());
      // Takes effect only if the box's voice has not started yet, since `animate` starts one voice
      // per box. The result is 1 even when the box does not exist.
      if (DialogBox* box = dialog_box_manager.get_box(integer(1))) box->voice = static_cast<int16_t>(voice);
      value.integer = 1;
      return;
    }
    default:
      return;
  }
}

// Tells whether the call is over: 1 lets it end, 0 keeps it waiting. Only the two adding calls
// ever wait.
int DialogCall::poll(int32_t context) {
  if (script_function_entry(function_id)) return FuncCall::poll(context);
  switch (function_id) {
    case ADD_DIALOG:
      // Boxes become complete by being drawn, and `update` draws only in a running cut scene.
      // Without the two cut scene tests a line shown outside one would wait forever.
      return dialog_box_manager.is_finished() || !cut_scene_interface.is_active() ||
                     cut_scene_interface.ending
                 ? 1
                 : 0;
    case ADD_CHOICE_DIALOG:
      // Outside a cut scene no answer can be shown or clicked: the question finishes at once with no
      // choice, as a removed box does.
      if (!cut_scene_interface.is_active() || cut_scene_interface.ending) return 1;
      // The number is the one `call` stored; a question deleted in the meantime counts as over.
      if (!dialog_box_manager.get_box(value.integer)) return 1;
      return dialog_box_manager.is_choice_made(value.integer) ? 1 : 0;
    default:
      return 1;
  }
}
