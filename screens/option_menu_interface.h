// The option menu (global `option_menu_interface`): a frame (a title bar, a bottom bar, a frame image
// hanging behind the rows, four category buttons and a leave button) and five pages of option rows:
// video, sound, controls, game and the key list. Every change goes into the options record `config`
// at once and, where the page says so, is applied at once (volumes, gamma, key bindings); the record
// reaches "CONFIG.DAT" when the program ends. While open the menu takes every input event.
//
// All positions are pixels of a 1024 x 768 layout, 48 pixels higher while the game is playing.
// The pages live in option_video_page.cpp, option_sound_page.cpp, option_game_page.cpp and
// option_controls_page.cpp (controls and the key list).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ArrowSlider;
class Button2D;
class ComboBox;
class Image2D;
class Texture;
class Widget2D;

// One row of a page: its control (a slider or a value box) and its label.
struct OptionRow {
  ArrowSlider* slider = nullptr;
  ComboBox* box = nullptr;
  Button2D* label = nullptr;
  Widget2D* control() const;
};

// A page of rows with its bottom buttons, laid out and animated the same way on every page.
struct OptionPage {
  std::vector<OptionRow> rows;
  std::vector<Button2D*> buttons;  // bottom buttons
  std::vector<int16_t> button_x;   // their left edges
};

class OptionMenuInterface {
 public:
  enum Page : uint8_t {
    CATEGORIES = 0,
    VIDEO = 1,
    SOUND = 2,
    CONTROLS = 3,
    GAME = 4,
    KEYS = 5,
    LEAVING = 6,
    DISPLAY = 7,  // reached from the video page
  };
  struct ModeSize {
    int width = 0, height = 0;
  };
  static constexpr int TEXTURES = 6;
  static constexpr int FRAME_LAYER = 2;
  static constexpr int PAGE_LAYER = 1;
  static constexpr int KEY_ROWS = 10;
  static constexpr const char* SLIDE_SOUND = "BUTTON_SLIDE_MANY";
  static constexpr const char* CLICK_SOUND = "IF_SETTING_BUTTON_CLICK";

  OptionMenuInterface() = default;
  ~OptionMenuInterface() = default;

  void build();
  void free();
  void load_images();
  void unload_images();
  void open(uint8_t from_in_game_menu);
  int is_active() const { return is_open; }
  void set_page(uint8_t p);
  void leave();
  void reset_layout();
  bool input();
  void animate();
  void draw(uint8_t pass_bits);
  // Closes at once; with `resume` play goes on at the speed it had if the menu paused it.
  void close_menu(bool resume);

  // Button draw callbacks.
  static int draw_text_button(Button2D* b, int32_t layer, uint8_t mode);
  static int draw_category_button(Button2D* b, int32_t layer, uint8_t mode);
  static int draw_label(Button2D* b, int32_t layer, uint8_t mode);
  static int draw_action_slot(Button2D* b, int32_t layer, uint8_t mode);
  static int draw_key_button(Button2D* b, int32_t layer, uint8_t mode);

  // The pages.
  void build_video_page();
  void free_video_page();
  void draw_video_page();
  bool input_video_page();
  void animate_video_page();
  void reset_video_page();
  void show_video_page();
  void hide_video_page();
  void build_sound_page();
  void free_sound_page();
  void draw_sound_page();
  bool input_sound_page();
  void animate_sound_page();
  void reset_sound_page();
  void show_sound_page();
  void hide_sound_page();
  void build_controls_page();
  void free_controls_page();
  void draw_controls_page();
  bool input_controls_page();
  void animate_controls_page();
  void reset_controls_page();
  void show_controls_page();
  void hide_controls_page();
  void show_key_page();
  void hide_key_page();
  void fill_key_list(uint8_t group);
  void build_game_page();
  void free_game_page();
  void draw_game_page();
  bool input_game_page();
  void animate_game_page();
  void reset_game_page();
  void show_game_page();
  void hide_game_page();
  void build_display_page();
  void free_display_page();
  void draw_display_page();
  bool input_display_page();
  void animate_display_page();
  void reset_display_page();
  void show_display_page();
  void hide_display_page();
  // Lists the display's modes in the mode box; shows the settings in force.
  void fill_display_modes();
  void show_display_in_force();
  static std::string mode_name(int width, int height);

  // The control scheme of the controls page's scheme box: item 1 keyboard (0), 2 keyboard and mouse
  // (3), 3 game controller (1).
  int selected_scheme() const;

  // The vertical offset of the layout: -48 while playing.
  static int offset();

  Texture* textures[TEXTURES] = {};
  Image2D* frame_image = nullptr;
  Image2D* top_bar = nullptr;
  Image2D* bottom_bar = nullptr;
  Button2D* category[4] = {};  // video, sound, controls, game
  Button2D* leave_button = nullptr;

  // Video: brightness, contrast, gamma, view distance, grass distance, grass density (sliders), grass
  // and shadow (boxes); defaults, back and display.
  OptionPage video;
  // Display: mode, full screen, vertical sync (boxes); back. `display_modes` are the mode box's items.
  OptionPage display_page;
  std::vector<ModeSize> display_modes;
  // Sound: music, ambience, effects (sliders), 3D sound (box); defaults and back.
  OptionPage sound;
  // Controls: scheme (box), sensitivity (slider), inversion (box), camera angle (slider), camera
  // follow (box); key list, defaults and back.
  OptionPage controls;
  // Game: difficulty and automatic target (boxes); back.
  OptionPage game;

  // The key list: its defaults, OK and cancel buttons, the group box, the action rows and key cells.
  Button2D* key_defaults = nullptr;
  Button2D* key_ok = nullptr;
  Button2D* key_cancel = nullptr;
  ComboBox* group_box = nullptr;
  Button2D* action_rows[KEY_ROWS] = {};
  Button2D* key_cells[KEY_ROWS] = {};
  int32_t key_count = 0;
  std::vector<int32_t> key_actions;  // 1-based action numbers, within the bindings
  int8_t waiting_row = -1;

  uint8_t page = CATEGORIES;
  uint8_t is_open = 0;
  uint8_t from_in_game_menu = 0;
  uint8_t paused = 0;  // the menu paused the game
  uint8_t built = 0;

 private:
  // Shared row layout of pages 1 to 4.
  void build_row(OptionPage& pg, const char* caption, ArrowSlider* slider, ComboBox* box);
  Button2D* build_bottom_button(OptionPage& pg, int16_t x1, int16_t x2, const char* caption);
  void reset_rows(OptionPage& pg);
  // Shows the rows; the control of row r starts after first_ms + 50 (n - 1 - r) ms.
  void show_rows(OptionPage& pg, int frame_y);
  void hide_rows(OptionPage& pg);
  void hover_rows(OptionPage& pg);
  void draw_rows(OptionPage& pg);
  // Steps every widget of the page; true when `watched`'s fade delay ran out in this step.
  bool update_page(OptionPage& pg, Widget2D* watched);
  void free_page(OptionPage& pg);
  void close_in_play();
  // Key capture while a row waits: true when the wait ended.
  bool capture_key();
  void end_wait();
  void key_page_captions();
};

extern OptionMenuInterface option_menu_interface;

// Slider positions of the video page and back.
namespace option_video {
int brightness_to_slider(float v);
float slider_to_brightness(int p);
int contrast_to_slider(float v);
float slider_to_contrast(int p);
int gamma_to_slider(float v);
float slider_to_gamma(int p);
int view_distance_to_slider(int32_t v);
int32_t slider_to_view_distance(int p);
}  // namespace option_video
