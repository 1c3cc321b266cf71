// The dialog boxes of the event scripts (global `dialog_box_manager`): lines that type themselves out
// at the bottom of the screen with the speaker's name picked out, his portrait, his voice and an
// optional lip-sync track, and questions whose answers the player clicks. They are typed, voiced and
// drawn only while a cut scene runs fully faded in; at other times they exist, take input and
// answer the finished tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/record_array.h"

class SpeechScript;
class Texture;

// One box, and with the same layout one answer of a question box.
class DialogBox {
 public:
  static constexpr size_t TEXT_MAX = 400;
  static constexpr int PORTRAIT_SIZE = 9;

  DialogBox();
  ~DialogBox();
  DialogBox(const DialogBox&) = delete;
  DialogBox& operator=(const DialogBox&) = delete;

  // Draws the box at the area's corner; the flags' bit 4 enables drawing.
  void draw(int area_left, int area_top, float reveal_speed, int flags);
  // Starts the voice once; makes and advances the lip-sync track.
  void animate();
  // Drops the answers and the track and stops the voice when it still plays.
  void destroy();
  // The text's length in characters.
  int length() const { return static_cast<int>(text.size()); }
  // The lip-sync track made from the speech data on first need, bound to the speaker's body.
  SpeechScript* track();
  // Characters of the text laid as glyphs when `revealed` characters are shown.
  int glyph_limit() const;

  std::string speaker_type;
  std::string text;
  const char* speech_data = nullptr;  // not owned
  int16_t speech_size = 0;
  int16_t left = 0, top = 0, width = 0, height = 0;  // relative to the dialog area
  float revealed = 0;
  uint8_t complete = 0;
  uint8_t enabled = 0;
  uint8_t has_speech = 0;
  char portrait[PORTRAIT_SIZE] = {};
  int16_t voice = 0;
  uint8_t voice_started = 0;
  int32_t unit = 0;
  std::unique_ptr<SpeechScript> speech_track;
  int32_t layer = 0;
  std::vector<std::unique_ptr<DialogBox>> answers;
  int32_t chosen = 0;
};

class DialogBoxManager {
 public:
  static constexpr float REVEAL_SPEED = 40.0f;
  static constexpr int AREA_LEFT = 104;
  static constexpr int AREA_HEIGHT = 105;
  // The area is this much narrower than the screen (892 at 1024 pixels).
  static constexpr int AREA_MARGIN = 132;
  static constexpr int LAYER = 5;
  static constexpr int DRAW_FLAG = 4;

  DialogBoxManager();
  ~DialogBoxManager();
  DialogBoxManager(const DialogBoxManager&) = delete;
  DialogBoxManager& operator=(const DialogBoxManager&) = delete;

  void init();
  void deinit();

  // A box for the speaking unit; its number, or 0 when the unit record is deleted. left -1: the
  // default rectangle.
  int add(int32_t unit, const char* text, int32_t voice, int32_t layer, const char* speech_data,
          int32_t speech_size, int left, int top, int right, int bottom);
  // An answer of question box `box`; its number (0 when there is no such box).
  int add_choice_box(int box, const char* text, int enabled, int left, int top, int right, int bottom);
  void del(int box);
  void del_all();
  DialogBox* get_box(int box) const;
  // Slots of the list, freed ones included.
  int count() const;
  int get_choice(int box) const;
  bool is_finished() const;
  bool is_choice_made(int box);
  // Places the boxes and answers and sizes the area; kept from the last call while nothing it
  // depends on changed (the boxes, their texts, places and answers' state, the screen, the font).
  void layout();

  // The advance input of the frame's event (0 to act); 1 when taken.
  int process_input(int flag);
  void animate();
  void update(int flags);
  // 0 pauses every box's voice, any other value resumes it.
  void pause_voices(int flag);
  void stop_voices();

  // Whether boxes are typed, voiced and drawn now: a cut scene running fully faded in.
  static bool visible();
  // Holds the texture of a picture of the message table from its first drawing to the deinit.
  void take_texture(const char* bitmap);

  uint8_t initialised = 0;
  uint8_t input_taken = 0;
  float reveal_speed = REVEAL_SPEED;
  std::unique_ptr<RecordArray<DialogBox>> boxes;
  int16_t left = 0, top = 0, width = 0, height = 0;
  std::vector<Texture*> textures;

 private:
  // One box or answer as the last layout left it.
  struct LaidBox {
    const DialogBox* box;
    std::string text;
    int16_t left, top, width, height;
    uint8_t enabled;
    int answers;
  };
  void compute_layout();
  bool layout_kept() const;
  void keep_layout();

  bool layout_valid = false;
  int laid_screen_w = 0, laid_screen_h = 0;
  const void* laid_font = nullptr;
  int laid_font_metrics[3] = {};
  int16_t laid_top = 0, laid_width = 0, laid_height = 0;
  std::vector<LaidBox> laid;
};

// A hero whose portrait follows the armour he wears: his unit type, the three armour types and
// their portrait keys.
struct PortraitHero {
  const char* unit_type;
  const char* armours[3];
  const char* keys[3];
};
inline constexpr PortraitHero PORTRAIT_MIRVALD = {
    "MIRVALD",
    {"MIRVALD_ARMOR_LV1", "MIRVALD_ARMOR_LV2", "MIRVALD_ARMOR_LV3"},
    {"MIRVALD1", "MIRVALD2", "MIRVALD3"}};
inline constexpr PortraitHero PORTRAIT_KORLEM = {"KORLEM",
                                                 {"KORLEM_ARMOR_LV1", "KORLEM_ARMOR_LV2", "KORLEM_ARMOR_LV3"},
                                                 {"KORLEM1", "KORLEM2", "KORLEM3"}};
inline constexpr PortraitHero PORTRAIT_BRUL = {
    "BRUL_DE_KOVS", {"BRUL_ARMOR_LV1", "BRUL_ARMOR_LV2", "BRUL_ARMOR_LV3"}, {"KOVS1", "KOVS2", "KOVS3"}};

// Writes the box's portrait key from its speaker type.
void speaker_portrait_code(DialogBox& box);
// The hero rule: the last live unit of `unit_type` and its armour matched against three item type
// names gives the key of that level; `fallback` when no such unit lives; "" for another armour or
// none.
const char* hero_portrait_key(const char* unit_type, const char* const armours[3], const char* const keys[3],
                              const char* fallback);

extern DialogBoxManager dialog_box_manager;
