// The option menu's sound page: music, ambience and effect volumes and the 3D sound switch, each
// written into the options record and applied at once.
#include "foundation/text_interf.h"
#include "game/config.h"
#include "gui/arrow_slider.h"
#include "gui/button_2d.h"
#include "gui/combo_box.h"
#include "media/ambient_music_player.h"
#include "media/music_player.h"
#include "media/sound_3d.h"
#include "media/sound_man.h"
#include "screens/option_menu_interface.h"

namespace {

// These values index sound.rows, so they must stay in the order of the build_row calls in
// build_sound_page.
enum SoundRow { MUSIC = 0, AMBIENCE = 1, EFFECTS = 2, SOUND_3D = 3 };
// Positions on the 101-step volume sliders, written unchanged to the record and the players.
constexpr int16_t DEFAULT_MUSIC = 77, DEFAULT_AMBIENCE = 39, DEFAULT_EFFECTS = 100;
// Distance models: none, and inverse distance clamped.
constexpr uint8_t NO_ATTENUATION = 0, INVERSE_CLAMPED = 2;

// The slider shows a volume one to one, without scaling: a stored 77 is position 77.
ArrowSlider* volume_slider(int16_t value) {
  auto* s = new ArrowSlider;
  s->create(448, 62, 101, 0, 1, 1);
  s->set_value(value);
  return s;
}

// Keeps the stored flag and the distance model in step; the 3D sound box and the defaults button
// both go through it.
void set_3d(bool on) {
  config.sound_3d = on ? 1 : 0;
  sound_3d.set_distance_model(on ? INVERSE_CLAMPED : NO_ATTENUATION);
}

}  // namespace

void OptionMenuInterface::build_sound_page() {
  build_row(sound, text_interf.optmenu(3), volume_slider(config.music_volume), nullptr);
  build_row(sound, text_interf.optmenu(30), volume_slider(config.ambient_volume), nullptr);
  build_row(sound, text_interf.optmenu(4), volume_slider(config.effect_volume), nullptr);
  auto* box = new ComboBox;
  box->create(448, 62, ComboBox::VALUE_PICKER, 1, 1);
  // Items are numbered from 1 in the order they are added, so item 1 is off and item 2 is on. The
  // select below, the test in input_sound_page and the defaults branch rely on this order.
  box->add_item(text_interf.optmenu(2));
  box->add_item(text_interf.optmenu(1));
  box->select(config.sound_3d ? 2 : 1);
  build_row(sound, text_interf.optmenu(5), nullptr, box);
  build_bottom_button(sound, 387, 487, text_interf.optmenu(33));
  build_bottom_button(sound, 537, 637, text_interf.optmenu(39));
}

void OptionMenuInterface::free_sound_page() {
  free_page(sound);
}

void OptionMenuInterface::draw_sound_page() {
  draw_rows(sound);
}

bool OptionMenuInterface::input_sound_page() {
  hover_rows(sound);
  ComboBox& box = *sound.rows[SOUND_3D].box;
  // The first control whose poll reports a change ends the call, so the controls after it are not
  // polled until the next one.
  if (box.poll()) {
    set_3d(box.selected != 1);
    return true;
  }
  if (sound.rows[EFFECTS].slider->poll()) {
    config.effect_volume = int16_t(sound.rows[EFFECTS].slider->value());
    sound_man.set_volume(config.effect_volume);
    return true;
  }
  if (sound.rows[AMBIENCE].slider->poll()) {
    config.ambient_volume = int16_t(sound.rows[AMBIENCE].slider->value());
    ambient_music_player.set_volume(config.ambient_volume);
    return true;
  }
  if (sound.rows[MUSIC].slider->poll()) {
    config.music_volume = int16_t(sound.rows[MUSIC].slider->value());
    music_player.set_volume(config.music_volume);
    return true;
  }
  bool acted = false;
  // Each volume is set in three places: the record, its player and its slider. The slider is
  // otherwise read only after its own poll, so leaving one out would let the page and the sound
  // disagree.
  if (sound.buttons[0]->poll(0, 0, -1, 0, 0, 0)) {
    config.music_volume = DEFAULT_MUSIC;
    music_player.set_volume(DEFAULT_MUSIC);
    sound.rows[MUSIC].slider->set_value(DEFAULT_MUSIC);
    config.ambient_volume = DEFAULT_AMBIENCE;
    ambient_music_player.set_volume(DEFAULT_AMBIENCE);
    sound.rows[AMBIENCE].slider->set_value(DEFAULT_AMBIENCE);
    config.effect_volume = DEFAULT_EFFECTS;
    sound_man.set_volume(DEFAULT_EFFECTS);
    sound.rows[EFFECTS].slider->set_value(DEFAULT_EFFECTS);
    box.select(2);
    set_3d(true);
    acted = true;
  }
  // Polled even when the defaults button has just acted, so one call can handle both buttons.
  if (sound.buttons[1]->poll(27, 0, -1, 0, 0, 0)) {
    set_page(CATEGORIES);
    acted = true;
  }
  return acted;
}

void OptionMenuInterface::animate_sound_page() {
  // The slide sound is tied to one watched widget, the last row's label, so it plays once for the
  // page and not once per row.
  if (update_page(sound, sound.rows[SOUND_3D].label)) sound_man.play_interface_sound(SLIDE_SOUND);
}

void OptionMenuInterface::reset_sound_page() {
  reset_rows(sound);
}

void OptionMenuInterface::show_sound_page() {
  show_rows(sound, -100);
}

void OptionMenuInterface::hide_sound_page() {
  hide_rows(sound);
}
