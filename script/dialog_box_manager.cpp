/*
 * Runs the scripts' dialog boxes from adding a line to testing whether the player is done with it.
 * Adding builds a box for a speaker, and `layout` fits the area at the bottom of the screen to its
 * text and answers. From then on `process_input` records whether an advance input was taken,
 * `animate` drives voice and lip sync, and `update` types and draws. The finished tests combine
 * the input flag, which lasts until the next acting `process_input`, with each box's `complete`,
 * which `draw` sets. Box numbers start at 1 and a freed slot reads as null, so loops test each
 * entry.
 */
#include "script/dialog_box_manager.h"

#include <algorithm>
#include <cstring>

#include "control/cut_scene_interface.h"
#include "control/hero_actions.h"
#include "engine3d/colour.h"
#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/input_event.h"
#include "media/mouse_key.h"
#include "media/sound_man.h"
#include "media/speech_script.h"
#include "script/script_imports.h"
#include "units/unit.h"
#include "units/unit_array.h"
#include "units/unit_res.h"

DialogBoxManager dialog_box_manager;

namespace {

constexpr int PORTRAIT_LEFT_OF_AREA = 76;  // 28 at the area's left edge 104
constexpr int PORTRAIT_ABOVE_BOTTOM = 79;  // 689 on a 768-pixel screen
constexpr int HOVER_MARGIN = 20;
constexpr int CLICK_MARGIN = 15;
constexpr int SPACE_KEY = 32;
constexpr int ENTER_KEY = 13;
constexpr int PAD_BUTTONS = 4;

std::string cut(std::string text) {
  if (text.size() > DialogBox::TEXT_MAX) text.resize(DialogBox::TEXT_MAX);
  return text;
}

// The height of the text wrapped to `width` pixels.
int wrapped_height(const std::string& text, int width) {
  Font2D& font = font_goudy14_22_white;
  if (text.empty() || width <= 0) return 0;
  int lines = 0;
  font.measure_wrapped(0, 0, width - 1, 32767, text.c_str(), 0, 1, &lines, nullptr);
  return lines > 0 ? font.text_height(lines) : 0;
}

// A left press anywhere, Space or Enter pressed (not repeated), or pad button 0 to 3.
bool advance_input() {
  if (mouse.has_mouse_event() && mouse.event_kind == INPUT_LEFT_DOWN) return true;
  if (mouse.is_key_event() && mouse.event_kind == INPUT_KEY_DOWN &&
      (mouse.event_key == SPACE_KEY || mouse.event_key == ENTER_KEY))
    return mouse.key_repeat_count() == 1;
  return mouse.has_joystick_event() && mouse.event_kind == INPUT_JOYSTICK_DOWN &&
         mouse.event_slot < PAD_BUTTONS;
}

// Tests where the button went down, not where the cursor is now; all four edges belong to the
// rectangle.
bool left_press_in(int x1, int y1, int x2, int y2) {
  if (!mouse.has_mouse_event() || mouse.event_kind != INPUT_LEFT_DOWN) return false;
  const int x = mouse.click[0].press_x, y = mouse.click[0].press_y;
  return x >= x1 && x <= x2 && y >= y1 && y <= y2;
}

}  // namespace

// Defined here rather than in the header, where `SpeechScript` is only declared and its
// `unique_ptr` could not be destroyed.
DialogBox::DialogBox() = default;

DialogBox::~DialogBox() {
  destroy();
}

// Turns a count of characters into a count of drawn glyphs, since white space, the `_` marks of an
// enabled box and characters without a glyph are not laid. With "_Al:_ Hi" and 6 characters
// revealed the result is 3: A, l and the colon.
int DialogBox::glyph_limit() const {
  const int shown = std::min(static_cast<int>(revealed), length());
  int glyphs = 0;
  for (int i = 0; i < shown; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[static_cast<size_t>(i)]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || (enabled && c == '_')) continue;
    if (font_goudy14_22_white.glyph(c)) ++glyphs;
  }
  return glyphs;
}

SpeechScript* DialogBox::track() {
  if (!speech_track && has_speech && speech_data && speech_size > 0) {
    speech_track = std::make_unique<SpeechScript>();
    speech_track->load_text(speech_data, speech_size);
    // A speaker deleted since the box was added leaves the track without a model; the text still
    // runs.
    if (Unit* u = unit_array.is_deleted(unit) ? nullptr : unit_array[unit]) speech_track->set_model(u->actor);
  }
  return speech_track.get();
}

// Advances the typing as well as drawing: without the draw flag the text still moves on and the
// box can still become complete.
void DialogBox::draw(int area_left, int area_top, float reveal_speed, int flags) {
  // A lip-synced line is not typed by the clock. Its text is taken from the track on each call and
  // shown whole, and the box is complete when the track is done.
  if (has_speech && !complete) {
    if (SpeechScript* t = track()) {
      text = cut(t->text());
      revealed = static_cast<float>(length());
      complete = t->is_done() ? 1 : 0;
    }
  }
  const bool drawing = (flags & DialogBoxManager::DRAW_FLAG) != 0;
  const Colour white(255, 255, 255, 255);
  if (drawing && !speaker_type.empty()) {
    const int x = area_left - PORTRAIT_LEFT_OF_AREA, y = screen_height() - PORTRAIT_ABOVE_BOTTOM;
    // The two icons go first and the speaker's portrait last, over them. The cast gives the three
    // entries one type, which the braced list needs. An empty or unknown portrait key is skipped.
    for (const char* name : {"ICON_1", "ICON_2", static_cast<const char*>(portrait)}) {
      if (!name[0] || !message_interface_res.find(name)) continue;
      dialog_box_manager.take_texture(name);
      screen_2d.draw_bitmap(int16_t(x), int16_t(y), DialogBoxManager::LAYER, name, &message_interface_res,
                            white, Renderer2D::BLEND_NORMAL, 0, 0, 1);
    }
  }
  if (drawing && revealed >= 1.0f) {
    const int x1 = area_left + left, y1 = area_top + top;
    const Colour red(255, 0, 0, 255);
    font_goudy14_22_white.draw_wrapped(x1, y1, x1 + width - 1, y1 + height - 1, layer, text.c_str(),
                                       enabled ? white : red, 0, 1, 1, 1, 2, 0, 1.0f, 1.0f, enabled ? 1 : 0,
                                       revealed >= float(length()) ? -1 : glyph_limit());
  }
  if (!has_speech && !complete) {
    // The speed is in characters per second: at 40, a frame of 25 ms reveals one more. The
    // fraction stays in `revealed`, so short frames are not lost.
    revealed += static_cast<float>(frame_clock.elapsed_ms) * reveal_speed / 1000.0f;
    if (revealed >= static_cast<float>(length())) {
      revealed = static_cast<float>(length());
      complete = 1;
    }
  }
}

// `voice_started` keeps the sound from starting again on later calls, also after it has ended or
// been stopped.
void DialogBox::animate() {
  if (voice && !voice_started) {
    sound_man.play_sound_id(voice);
    voice_started = 1;
  }
  if (!has_speech) return;
  SpeechScript* t = track();
  if (!t || complete) return;
  if (!t->is_active()) t->play();
  t->update();
}

// Also run by the destructor, so a box that goes away takes its playing voice with it. The sound
// is stopped only if this box started it.
void DialogBox::destroy() {
  answers.clear();
  speech_track.reset();
  if (voice_started && voice && sound_man.is_sound_id_playing(voice)) sound_man.stop_sound(voice);
  voice_started = 0;
}

DialogBoxManager::DialogBoxManager() = default;

DialogBoxManager::~DialogBoxManager() {
  deinit();
}

// Does nothing when already initialised; `deinit` must come first for the area to be set up again.
void DialogBoxManager::init() {
  if (initialised) return;
  left = AREA_LEFT;
  width = static_cast<int16_t>(screen_width() - AREA_MARGIN);
  height = AREA_HEIGHT;
  top = static_cast<int16_t>(screen_height() - AREA_HEIGHT);
  reveal_speed = REVEAL_SPEED;
  layout_valid = false;
  initialised = 1;
}

void DialogBoxManager::deinit() {
  if (!initialised) return;
  boxes.reset();
  layout_valid = false;
  laid.clear();
  for (Texture* t : textures) texture_array.release(t);
  textures.clear();
  initialised = 0;
}

// Several pictures can lie on one texture, so the list is searched by texture name and each
// texture is taken once. The mip level count is changed for this one request and then put back.
void DialogBoxManager::take_texture(const char* bitmap) {
  const BmpEntry* e = message_interface_res.find(bitmap);
  if (!e) return;
  for (const Texture* t : textures)
    if (Misc::equal_nocase(t->name, e->texture)) return;
  const int32_t saved = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  Texture* t = texture_array.get_texture(e->texture, Texture::TWO_D, 0);
  texture_array.set_mip_levels(saved);
  if (t) textures.push_back(t);
}

bool DialogBoxManager::visible() {
  return cut_scene_interface.is_active() && cut_scene_interface.state == CutSceneInterface::RUNNING &&
         cut_scene_interface.fade >= 255.0f;
}

// The line becomes "_Name:_ text", where the underscores mark off the name, and the limit of 400
// covers the name too. Only a left of exactly -1 picks the default rectangle; the other three
// coordinates are then ignored.
int DialogBoxManager::add(int32_t unit, const char* text, int32_t voice, int32_t layer,
                          const char* speech_data, int32_t speech_size, int l, int t, int r, int b) {
  if (unit_array.is_deleted(unit)) return 0;
  const Unit* u = unit_array[unit];
  if (!boxes) boxes = std::make_unique<RecordArray<DialogBox>>("dialog_box_manager");
  auto box = std::make_unique<DialogBox>();
  if (const UnitType* type = unit_res[u->unit_type]) box->speaker_type = type->name;
  box->text = cut("_" + std::string(u->get_name()) + ":_ " + (text ? text : ""));
  box->speech_data = speech_data;
  box->speech_size = static_cast<int16_t>(speech_data ? speech_size : 0);
  box->has_speech = speech_data && speech_size > 0 ? 1 : 0;
  box->voice = static_cast<int16_t>(voice);
  box->layer = layer;
  box->unit = unit;
  box->enabled = 1;
  if (l == -1) {
    box->left = 15, box->top = 30;
    // At 1024 pixels the area is 892 wide, so the box gets 848, the same width `compute_layout`
    // gives a box at left 15.
    box->width = static_cast<int16_t>(width - 44), box->height = static_cast<int16_t>(height - 69);
  } else {
    box->left = static_cast<int16_t>(l), box->top = static_cast<int16_t>(t);
    box->width = static_cast<int16_t>(r - l + 1), box->height = static_cast<int16_t>(b - t + 1);
  }
  speaker_portrait_code(*box);
  // Copied before the box is moved into the list, because `box` is empty after that and the log
  // still needs both strings.
  const std::string logged = box->text, portrait = box->portrait;
  const int number = boxes->add(std::move(box));
  layout_valid = false;
  layout();
  script_imports.log_dialog_line(logged.c_str(), portrait.c_str());
  return number;
}

// Answers are not typed out: they start fully revealed, and adding one also reveals the question.
// They become complete at their first draw. The returned number counts disabled answers too, as
// the choice does.
int DialogBoxManager::add_choice_box(int number, const char* text, int enabled, int l, int t, int r, int b) {
  DialogBox* question = get_box(number);
  if (!question) return 0;
  auto answer = std::make_unique<DialogBox>();
  answer->text = cut(text ? text : "");
  answer->layer = question->layer;
  answer->enabled = enabled ? 1 : 0;
  answer->revealed = static_cast<float>(answer->length());
  if (l == -1) {
    answer->left = 30;
    answer->width = static_cast<int16_t>(width - 50);
  } else {
    answer->left = static_cast<int16_t>(l), answer->top = static_cast<int16_t>(t);
    answer->width = static_cast<int16_t>(r - l + 1), answer->height = static_cast<int16_t>(b - t + 1);
  }
  question->answers.push_back(std::move(answer));
  question->revealed = static_cast<float>(question->length());
  layout_valid = false;
  layout();
  return static_cast<int>(question->answers.size());
}

// The area is not resized here; the next added box or answer does that.
void DialogBoxManager::del(int number) {
  if (get_box(number)) boxes->del(number);
  layout_valid = false;
}

void DialogBoxManager::del_all() {
  if (boxes) boxes->clear();
  layout_valid = false;
}

DialogBox* DialogBoxManager::get_box(int number) const {
  return boxes ? (*boxes)[number] : nullptr;
}

int DialogBoxManager::count() const {
  return boxes ? boxes->size() : 0;
}

int DialogBoxManager::get_choice(int number) const {
  const DialogBox* box = get_box(number);
  return box ? box->chosen : 0;
}

// Needs an advance input and every box complete. An input during the typing only reveals the text;
// `complete` follows at the next `draw`, so this stays false until then.
bool DialogBoxManager::is_finished() const {
  if (count() == 0) return true;
  if (!input_taken) return false;
  for (int n = 1; n <= count(); ++n)
    if (const DialogBox* box = get_box(n); box && !box->complete) return false;
  return true;
}

bool DialogBoxManager::is_choice_made(int number) {
  if (!input_taken) return false;
  DialogBox* box = get_box(number);
  if (!box) return false;
  // A question without answers is done with any advance input, like a plain line.
  if (box->answers.empty()) return true;
  // Clicks count only after every enabled answer has been drawn once, so nothing can be chosen
  // before it was shown.
  for (const auto& a : box->answers)
    if (a->enabled && !a->complete) return false;
  for (size_t i = 0; i < box->answers.size(); ++i) {
    const DialogBox& a = *box->answers[i];
    if (!a.enabled) continue;
    // The clickable area starts 15 pixels left of the text. With the area at 104 and an answer at
    // 30 the text starts at 134 and clicks count from 119.
    const int x1 = left + a.left, y1 = top + a.top;
    if (left_press_in(x1 - CLICK_MARGIN, y1, x1 + a.width - 1, y1 + a.height - 1)) {
      // Numbered by position among all answers, disabled ones included: if the first is disabled,
      // clicking the second gives 2.
      box->chosen = static_cast<int32_t>(i + 1);
      return true;
    }
  }
  return false;
}

void DialogBoxManager::layout() {
  if (layout_valid && layout_kept()) return;
  compute_layout();
}

// Starts from the default area and stacks the texts with 4 pixels between them. While they do not
// fit, the area is first widened, which lets the text wrap into fewer lines, and only then raised.
void DialogBoxManager::compute_layout() {
  // A box placed by its caller moves to the area's margin here, so the next layout differs.
  bool settled = true;
  for (int n = 1; n <= count(); ++n)
    if (const DialogBox* box = get_box(n); box && box->left != 15) settled = false;
  const int screen_w = screen_width(), screen_h = screen_height();
  width = static_cast<int16_t>(screen_w - AREA_MARGIN);
  height = AREA_HEIGHT;
  top = static_cast<int16_t>(screen_h - AREA_HEIGHT);
  for (int n = 1; n <= count(); ++n) {
    DialogBox* box = get_box(n);
    if (!box) continue;
    box->width = static_cast<int16_t>(width - 29 - box->left);
    box->left = 15, box->top = 30;
    for (auto& a : box->answers) a->width = static_cast<int16_t>(width - 50);
  }
  // The area never grows above the screen's top: a text that still does not fit is cut there.
  while (top > 0) {
    // At the default height of 105 there is room for 73 pixels of text.
    const int room = height - 32;
    int used = 0;
    for (int n = 1; n <= count(); ++n) {
      DialogBox* box = get_box(n);
      if (!box) continue;
      if (!box->text.empty()) {
        box->height = static_cast<int16_t>(wrapped_height(box->text, box->width));
        used += box->height + 4;
      }
      for (auto& a : box->answers) {
        // A disabled answer takes no room, so the ones after it move up.
        if (!a->enabled) continue;
        a->top = static_cast<int16_t>(box->top + used);
        a->height = static_cast<int16_t>(wrapped_height(a->text, a->width));
        used += a->height + 4;
      }
    }
    if (used <= room) break;
    // At 1024 pixels the width goes 892, 902, 912, 922, 932 and stops there, being no longer below
    // 924. The boxes and answers widen with it and are measured again on the next pass.
    if (width < screen_w - 100) {
      width = static_cast<int16_t>(width + 10);
      for (int n = 1; n <= count(); ++n) {
        DialogBox* box = get_box(n);
        if (!box) continue;
        box->width = static_cast<int16_t>(box->width + 10);
        for (auto& a : box->answers) a->width = static_cast<int16_t>(a->width + 10);
      }
    } else {
      // At full width the heights no longer change: grow the area by the steps of 10 it still needs
      // at once, as far as the screen's top.
      const int steps = std::min((used - room + 9) / 10, (top + 9) / 10);
      top = static_cast<int16_t>(top - 10 * steps);
      height = static_cast<int16_t>(height + 10 * steps);
    }
  }
  layout_valid = false;
  if (settled) keep_layout();
}

// Records everything the layout depends on. A freed slot gets an empty entry, so that the list can
// later be compared position by position.
void DialogBoxManager::keep_layout() {
  const Font2D& font = font_goudy14_22_white;
  laid_screen_w = screen_width(), laid_screen_h = screen_height();
  laid_font = font.glyphs;
  laid_font_metrics[0] = font.line_height_px, laid_font_metrics[1] = font.text_height_px;
  laid_font_metrics[2] = font.space_width_px;
  laid_top = top, laid_width = width, laid_height = height;
  laid.clear();
  for (int n = 1; n <= count(); ++n) {
    const DialogBox* box = get_box(n);
    if (!box) {
      laid.push_back({nullptr, {}, 0, 0, 0, 0, 0, 0});
      continue;
    }
    laid.push_back({box, box->text, box->left, box->top, box->width, box->height, box->enabled,
                    static_cast<int>(box->answers.size())});
    for (const auto& a : box->answers)
      laid.push_back({a.get(), a->text, a->left, a->top, a->width, a->height, a->enabled, 0});
  }
  layout_valid = true;
}

// Walks the boxes in the order `keep_layout` wrote them. The stored pointers are only compared,
// never followed, so a box deleted since does no harm; the texts are compared too because they can
// change in place. Leftover entries at the end mean something was removed.
bool DialogBoxManager::layout_kept() const {
  const Font2D& font = font_goudy14_22_white;
  if (screen_width() != laid_screen_w || screen_height() != laid_screen_h || font.glyphs != laid_font ||
      font.line_height_px != laid_font_metrics[0] || font.text_height_px != laid_font_metrics[1] ||
      font.space_width_px != laid_font_metrics[2])
    return false;
  if (top != laid_top || width != laid_width || height != laid_height) return false;
  auto same = [](const LaidBox& l, const DialogBox& b, int answers) {
    return l.box == &b && l.left == b.left && l.top == b.top && l.width == b.width && l.height == b.height &&
           l.enabled == b.enabled && l.answers == answers && l.text == b.text;
  };
  size_t i = 0;
  for (int n = 1; n <= count(); ++n) {
    const DialogBox* box = get_box(n);
    if (i >= laid.size()) return false;
    if (!box) {
      if (laid[i++].box) return false;
      continue;
    }
    if (!same(laid[i++], *box, static_cast<int>(box->answers.size()))) return false;
    for (const auto& a : box->answers)
      if (i >= laid.size() || !same(laid[i++], *a, 0)) return false;
  }
  return i == laid.size();
}

// A non-zero flag leaves the last result standing. Otherwise `input_taken` is cleared first, so
// one press cannot finish two lines in successive calls.
int DialogBoxManager::process_input(int flag) {
  if (flag) return 0;
  input_taken = 0;
  reveal_speed = REVEAL_SPEED;
  if (count() == 0 || !advance_input()) return 0;
  for (int n = count(); n >= 1; --n) {
    DialogBox* box = get_box(n);
    if (!box || !box->enabled) continue;
    input_taken = 1;
    // A lip-synced box has its track paused; any other box has the rest of its text revealed at
    // once.
    if (box->has_speech) {
      if (SpeechScript* t = box->track()) t->pause();
    } else {
      box->revealed = static_cast<float>(box->length());
    }
    for (auto& a : box->answers) a->revealed = static_cast<float>(a->length());
  }
  return input_taken;
}

void DialogBoxManager::animate() {
  if (!visible()) return;
  for (int n = 1; n <= count(); ++n)
    if (DialogBox* box = get_box(n)) box->animate();
}

// Answers appear only once their question is complete.
void DialogBoxManager::update(int flags) {
  if (!visible()) return;
  for (int n = 1; n <= count(); ++n) {
    DialogBox* box = get_box(n);
    if (!box) continue;
    box->draw(left, top, reveal_speed, flags);
    if (!box->complete || box->answers.empty()) continue;
    for (auto& a : box->answers) {
      if (!a->enabled) continue;
      a->draw(left, top, reveal_speed, flags);
      // Ends the whole update, later boxes included, until this answer is complete.
      if (!a->complete) return;
    }
    // The answer under the cursor is drawn a second time over itself. It is complete by now, so
    // the extra call types nothing further. The hover area reaches 20 pixels to the left, 5 more
    // than the click area.
    for (auto& a : box->answers) {
      if (!a->enabled) continue;
      const int x1 = left + a->left, y1 = top + a->top;
      if (mouse.is_mouse_in(x1 - HOVER_MARGIN, y1, x1 + a->width - 1, y1 + a->height - 1))
        a->draw(left, top, reveal_speed, flags);
    }
  }
}

void DialogBoxManager::pause_voices(int flag) {
  for (int n = 1; n <= count(); ++n) {
    const DialogBox* box = get_box(n);
    if (!box || !box->voice) continue;
    if (flag == 0)
      sound_man.pause_sound(box->voice);
    else
      sound_man.resume_sound(box->voice);
  }
}

// `voice_started` stays set, so a voice cut off here is not begun again by `animate`.
void DialogBoxManager::stop_voices() {
  for (int n = 1; n <= count(); ++n)
    if (const DialogBox* box = get_box(n); box && box->voice) sound_man.stop_sound(box->voice);
}
