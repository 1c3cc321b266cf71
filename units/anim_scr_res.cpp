/*
 * Turns the text scripts of a pack into a table of records looked up by code, and loads the model
 * a record attaches. The table's init passes each script to add, which parses it word by word and
 * then looks up its particle emitters. The attached model waits until a record is first
 * referenced: acquire loads it before returning, while request only marks it and load_step then
 * advances the load a stage per call. Either way the model's own animation comes before the model,
 * and release undoes both at the last reference.
 */
#include "units/anim_scr_res.h"

#include <charconv>
#include <cstring>
#include <string>

#include "data/model_res.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/misc.h"
#include "foundation/reslx.h"
#include "platform/os/os_completion.h"
#include "units/anim_res.h"
#include "world/particle_emitter_res.h"

AnimScrRes animation_script_res;

namespace {

constexpr const char* MODEL_DIR = "ITEM\\";
constexpr uint32_t WAIT_STEP_MS = 5;

// Text beyond TEXT_MAX characters is cut; the zero fill keeps the result terminated, and null
// gives an empty name.
void copy_name(char (&out)[AnimScrRecord::TEXT_MAX + 1], const char* text) {
  std::memset(out, 0, sizeof out);
  if (text) std::memcpy(out, text, strnlen(text, AnimScrRecord::TEXT_MAX));
}

// from_chars rejects a leading '+', so it is skipped first. Parsing stops at the first character
// that does not fit: "12.7" gives 12, while "abc" or a number too large for int32_t leaves 0.
int32_t to_int(const char* w) {
  if (!w) return 0;
  if (*w == '+') ++w;
  int32_t value = 0;
  std::from_chars(w, w + std::strlen(w), value);
  return value;
}

float to_float(const char* w) {
  if (!w) return 0.0f;
  if (*w == '+') ++w;
  double value = 0.0;
  std::from_chars(w, w + std::strlen(w), value);
  return static_cast<float>(value);
}

bool is_end(const char* w) {
  return !w || Misc::equal_nocase(w, "END");
}

// The words of one script. A value that would be "END" or lie past the text ends the record.
class ScriptWords {
 public:
  explicit ScriptWords(FileTxt& text) : text_(text) {}

  // The end is sticky: after "END" or the last word nothing more is read, so callers can keep
  // asking and simply get null.
  const char* word() {
    if (ended_) return nullptr;
    const char* w = text_.next_word();
    if (is_end(w)) ended_ = true;
    return ended_ ? nullptr : w;
  }
  // A label word, then its value; null once the record has ended.
  const char* labelled() { return word() ? word() : nullptr; }
  bool ended() const { return ended_; }
  FileTxt& text() { return text_; }

 private:
  FileTxt& text_;
  bool ended_ = false;
};

}  // namespace

// ---- reading -------------------------------------------------------------------------------------

void AnimScrRecord::parse(FileTxt& text) {
  // The reset below puts every field back to its default, so the record number has to be carried
  // across it. A reference count or pending load would be lost too, so parse belongs before the
  // record is in use.
  const int16_t number = recno;
  *this = AnimScrRecord{};
  recno = number;
  ScriptWords words(text);
  // The first word and the number after it are not used.
  if (!words.word() || !words.word()) return;
  while (const char* key_word = words.word()) {
    const std::string key = key_word;
    auto is = [&](const char* name) { return Misc::equal_nocase(key.c_str(), name); };
    // When the value is missing the field keeps its default, and the key loop stops at its next
    // word.
    auto integer = [&](int32_t& field) {
      if (const char* w = words.word()) field = to_int(w);
    };
    if (is("Code")) {
      if (const char* w = words.word()) copy_name(code, w);
    } else if (is("StartTime")) {
      integer(start_time);
    } else if (is("EndTime")) {
      integer(end_time);
    } else if (is("Range")) {
      integer(range);
    } else if (is("StartForceTime")) {
      integer(start_force_time);
    } else if (is("StartVerticalAngle")) {
      integer(start_vertical_angle);
    } else if (is("EndVerticalAngle")) {
      integer(end_vertical_angle);
    } else if (is("StartHorizontalAngle")) {
      integer(start_horizontal_angle);
    } else if (is("EndHorizontalAngle")) {
      integer(end_horizontal_angle);
    } else if (is("GravityLevel")) {
      if (const char* w = words.word()) gravity_level = to_float(w);
    } else if (is("SoundScriptName")) {
      if (const char* w = words.word()) copy_name(sound_script, w);
    } else if (is("AttackForce")) {
      integer(attack_force);
    } else if (is("VerticalAttackForce")) {
      integer(vertical_attack_force);
    } else if (is("EmitterFlag")) {
      const char* w = words.word();
      if (!w) break;
      emitter_flag = static_cast<uint8_t>(to_int(w));
      // With any other flag no block is expected, and the next word is taken as a key again.
      if (emitter_flag != 1) continue;
      // The effect block, by position, each value after its label. A block that ends early leaves
      // the slots it did not reach empty.
      const char* flag = words.labelled();
      if (!flag) break;
      ground_effect = static_cast<uint8_t>(to_int(flag));
      // A break in here leaves only the slot loop; the words have ended by then, so the key loop
      // stops as well.
      for (int s = 0; s < SLOTS; ++s) {
        const char* name = words.labelled();
        if (!name) break;
        copy_name(effect_names[s], name);
        const char* w = nullptr;
        if (!(w = words.labelled())) break;
        start_delays[s] = to_int(w);
        if (!(w = words.labelled())) break;
        durations[s] = to_int(w);
        // The interval pair is present in the text only for ground effects. Reading it without the
        // flag would take the first offset's label and value and shift everything after them.
        if (ground_effect) {
          if (!(w = words.labelled())) break;
          min_intervals[s] = to_int(w);
        }
        // The inner break leaves only the offsets loop, so this flag carries the early end out to
        // the slot loop.
        bool complete = true;
        for (float& o : offsets[s]) {
          if (!(w = words.labelled())) {
            complete = false;
            break;
          }
          o = static_cast<float>(to_int(w));
        }
        if (!complete || !(w = words.labelled())) break;
        attach_modes[s] = static_cast<uint8_t>(to_int(w));
        if (!(w = words.labelled())) break;
        unread[s] = static_cast<uint8_t>(to_int(w));
      }
    } else if (is("AttachModel")) {
      // The model, a label, the ACTION_ID (the rest of the line), a label and the kind character.
      const char* model = words.word();
      if (!model) break;
      // Copied because more of the text is read before the name is used.
      const std::string model_name = model;
      if (!words.word()) break;
      char line[TEXT_MAX + 1] = {};
      words.text().get_line(line, TEXT_MAX);
      // The line is taken whole since the name may contain blanks; trailing spaces and tabs would
      // otherwise become part of it.
      size_t n = std::strlen(line);
      while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) line[--n] = 0;
      copy_name(attached_action, line);
      attached_model = model_res.find_or_add(MODEL_DIR, model_name.c_str(), 0);
      if (!words.word()) break;
      if (const char* kind = words.word()) attached_kind = kind[0];
    }
    // Any other word is skipped by itself.
  }
}

// A slot naming "none", in any case, counts as empty, as does an index out of range.
bool AnimScrRecord::slot_used(int slot) const {
  return slot >= 0 && slot < SLOTS && effect_names[slot][0] &&
         !Misc::equal_nocase(effect_names[slot], "none");
}

void AnimScrRecord::load_effects() {
  if (!emitter_flag) return;
  for (int s = 0; s < SLOTS; ++s) {
    if (!slot_used(s)) continue;
    // The ground flag applies to all slots of the record: "dust" looks up "dust_default.TXT" with
    // it and "dust.TXT" without.
    const std::string file = std::string(effect_names[s]) + (ground_effect ? "_default" : "") + ".TXT";
    effect_emitters[s] = particle_emitter_res.find(file.c_str(), true);
  }
}

// ---- the attached model --------------------------------------------------------------------------

int32_t AnimScrRecord::animation_entry() {
  // Only models of kind 'A' have an animation entry; others answer 0. The entry number is kept in
  // attached_animation, which the loading and release code reads afterwards.
  const ModelRecord* m = model_res[attached_model];
  if (!m || m->kind != 'A') return 0;
  if (attached_animation) return attached_animation;
  const std::string dir = std::string(m->dir) + "ANIM\\";
  // Searching before adding lets records that attach the same model share one entry and its
  // reference count.
  int32_t n = animation_res.find(dir.c_str(), m->file);
  if (!n) {
    n = animation_res.add();
    animation_res[n]->init(dir.c_str(), m->file);
  }
  attached_animation = n;
  return n;
}

void AnimScrRecord::set_model_options() {
  // With its own animation entry when it has one; never with a unit's animation group.
  model_res.set_load_options(attached_model, 0, attached_animation ? 1 : 0,
                             static_cast<int16_t>(attached_animation));
}

// Drives the pending load to its end, and returns at once when none is pending. A model with its
// own animation needs at least four steps from REQUESTED to READY, one without needs three, with a
// sleep before each.
void AnimScrRecord::wait() {
  while (load_state != READY) {
    os::sleep_alertable(WAIT_STEP_MS);
    load_step();
  }
}

int32_t AnimScrRecord::acquire() {
  // Counted before waiting, so a load already requested is finished rather than started twice:
  // after one request the count here becomes 2, wait completes that load, and the branch for the
  // first reference is skipped.
  ++ref_count;
  wait();
  if (ref_count == 1 && attached_model) {
    if (animation_entry()) animation_res.acquire(attached_animation);
    set_model_options();
    model_res.acquire(attached_model);
  }
  return ref_count;
}

int32_t AnimScrRecord::request() {
  // Only the first reference starts a load, and a record without a model stays as it is. The work
  // itself happens in load_step, which must be called until the state is READY.
  if (ref_count++ == 0 && attached_model) load_state = REQUESTED;
  return ref_count;
}

void AnimScrRecord::load_step() {
  switch (load_state) {
    case REQUESTED:
      // This call also fills in attached_animation, which the later stages and set_model_options
      // depend on.
      if (animation_entry()) {
        animation_res.request(attached_animation);
        load_state = LOADING_ANIMATION;
      } else {
        load_state = MODEL_REQUESTED;
      }
      break;
    case LOADING_ANIMATION:
      animation_res.load_step(attached_animation);
      if (animation_res.is_ready(attached_animation)) load_state = MODEL_REQUESTED;
      break;
    case MODEL_REQUESTED:
      // The options must name the animation entry before the model is requested, so this stage
      // comes after the animation is ready.
      set_model_options();
      model_res.request(attached_model);
      load_state = LOADING_MODEL;
      break;
    case LOADING_MODEL:
      model_res.load_step(attached_model);
      if (model_res.is_ready(attached_model)) load_state = READY;
      break;
    default:
      break;
  }
}

int32_t AnimScrRecord::release() {
  // A load still in progress is completed first, so that what is released below has really been
  // loaded.
  wait();
  if (ref_count <= 0) return 0;
  if (--ref_count == 0 && attached_model) {
    model_res.release(attached_model);
    if (attached_animation) animation_res.release(attached_animation);
  }
  return ref_count;
}

// ---- the table -----------------------------------------------------------------------------------

void AnimScrRes::init() {
  deinit();
  Reslx pack;
  pack.open(PACK, 1, 0);
  records_.reserve(size_t(pack.entry_count()));
  for (int i = 1; i <= pack.entry_count(); ++i) {
    const uint8_t* text = pack.load(i);
    // A script that cannot be read is fatal rather than skipped, which keeps record numbers equal
    // to the pack's entry numbers.
    if (!text) error_reporter.fatal("%s: script %d cannot be read", PACK, i);
    if (!add(text, pack.size(i))) break;
  }
  pack.close();
  initialised = 1;
}

int32_t AnimScrRes::add(const uint8_t* text, uint32_t size) {
  // Record numbers are int16_t, so 32767 is the last one that fits; the 0 returned here makes init
  // stop reading.
  if (count() >= INT16_MAX) {
    error_reporter.warn("%s: scripts after the %dth are left out", PACK, int(INT16_MAX));
    return 0;
  }
  records_.emplace_back();
  AnimScrRecord& r = records_.back();
  // Taken after the record is appended, so the first one gets number 1 and 0 stays free to mean
  // none.
  r.recno = static_cast<int16_t>(count());
  FileTxt words(text, size);
  r.parse(words);
  r.load_effects();
  return r.recno;
}

void AnimScrRes::deinit() {
  records_.clear();
  initialised = 0;
}

int32_t AnimScrRes::find(const char* code) const {
  if (!code || !*code) return 0;
  // With duplicate codes the earliest record wins. Records that never set a code cannot be found,
  // since an empty code is turned away above.
  for (const AnimScrRecord& r : records_)
    if (Misc::equal_nocase(r.code, code)) return r.recno;
  return 0;
}
