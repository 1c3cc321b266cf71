/*
 * Runs the pause menu as a chain of slides stepped by animate(). open() pauses the game and sends
 * the shared frame in; once that is in, animate() loads the images and slides the widgets in, and
 * input() acts on them only when they rest. A command either asks a question through the popup or
 * leaves a screen code in `interface_switcher.pending` and calls close(). When the widgets are out
 * again, animate() reads that code and either hands frame and pause to the next screen or slides
 * the frame out and resumes play.
 */
#include "screens/ingame_menu_interface.h"

#include <cstdio>

#include "control/player_controller.h"
#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/text_interf.h"
#include "game/config.h"
#include "game/remap_key_system.h"
#include "gui/bmp_res.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/input_event.h"
#include "media/mouse_key.h"
#include "media/sound_man.h"
#include "screens/generic_popup_interface.h"
#include "screens/in_game_menu_background.h"
#include "screens/interface_switcher.h"
#include "screens/option_menu_interface.h"
#include "screens/quit_interface.h"
#include "screens/save_menu_interface.h"
#include "screens/screen_imports.h"

IngameMenuInterface ingame_menu_interface;

namespace {

using M = IngameMenuInterface;

constexpr int16_t BUTTON_X1 = 256, BUTTON_X2 = 767, BUTTON_HEIGHT = 63, BUTTON_STEP = 68;
constexpr int16_t BUTTON_OUT_Y = -486, BUTTON_IN_Y = 114;
constexpr int16_t FRAME_X = 292, FRAME_OUT_Y = -490, FRAME_IN_Y = 110;
constexpr int16_t BAR_Y = 712, BAR_OUT_X = 1024;
constexpr float SLIDE_SPEED = 3500.0f, SLIDE_ACCELERATION = -1500.0f, FADE_SPEED = 6.0f;
// Delay between neighbouring buttons. In close() command 7 starts after 308 ms and the frame image
// after 352, which is 8 times 44; a change here needs that literal changed too to keep the
// spacing.
constexpr int32_t BUTTON_DELAY_MS = 44;

// The switch screen each command leads to (0: a command of its own).
constexpr int32_t command_screens[M::COMMANDS] = {InterfaceSwitcher::LOAD,
                                                  InterfaceSwitcher::SAVE,
                                                  InterfaceSwitcher::OBJECTIVES,
                                                  InterfaceSwitcher::MESSAGE_LOG,
                                                  0,
                                                  InterfaceSwitcher::OPTIONS,
                                                  0,
                                                  0};
// The caption texts and the key actions they name (0: none).
constexpr int caption_texts[M::COMMANDS] = {1, 2, 3, 13, 4, 5, 6, 7};
// Indexed by Command like the tables above. A nonzero action must be the one
// InterfaceSwitcher::poll_keys() tests for the same screen, such as 38 for LOAD, or the caption
// names a key that does something else.
constexpr int caption_actions[M::COMMANDS] = {38, 37, 40, 41, 0, 39, 0, 0};

const Colour WHITE(255, 255, 255, 255);
const Colour BLACK(0, 0, 0, 255);

int16_t button_top(int k, bool in) {
  return int16_t((in ? BUTTON_IN_Y : BUTTON_OUT_Y) + BUTTON_STEP * k);
}

bool moving(const Widget2D& w) {
  return w.motion.running != 0 || w.fading.running != 0;
}

// With bits 7 all is drawn; another value with bit 0 set, such as 1 or 3, draws nothing and
// returns 0.
int draw_command(Button2D* b, int32_t layer, uint8_t bits) {
  if (bits != 7 && (bits & 1)) return 0;
  const M& menu = ingame_menu_interface;
  const bool animating = menu.opening != 0 || menu.closing != 0;
  const bool enabled = b->flags.enabled != 0;
  // Hover and press are ignored while the menu slides, since a button passing under a still mouse
  // would otherwise flash its highlight.
  const bool over = enabled && !animating && mouse.is_mouse_in(b->x1, b->y1, b->x2, b->y2);
  const bool pressed = enabled && !animating && b->down;
  const char* image = pressed ? "CM_DW" : over ? "CM_OV" : "CM_OT";
  // A command without its screen yet is dimmed.
  const int alpha = int(b->alpha * (enabled ? 255.0f : 128.0f));
  screen_2d.draw_bitmap(b->x1, b->y1, layer, image, &common_element_2_interface_res,
                        Colour(255, 255, 255, alpha), Renderer2D::BLEND_NORMAL, 0, 2, 0, -1, -1, -1, -1, 0,
                        b->x2, b->y2);
  if (b->caption[0]) {
    const int o = pressed ? 1 : 0;
    const Colour colour = !enabled ? Colour(64, 56, 48, 160) : (over || pressed) ? WHITE : BLACK;
    font_goudy14_22_white.draw_text_centred(b->x1 + o, b->y1 - 2 + o, b->x2 + o, b->y2 - 2 + o, layer,
                                            b->caption, colour);
  }
  return 1;
}

int draw_marked(Button2D* b, int32_t layer, uint8_t bits) {
  if (bits != 7 && (bits & 1)) return 0;
  if (!b->caption[0]) return 1;
  Font2D& font = b->font ? *b->font : font_goudy14_22_white;
  const bool over = mouse.is_mouse_in(b->x1, b->y1, b->x2, b->y2) != 0;
  const int alpha = int(b->alpha * 255.0f);
  const int o = b->down ? 1 : 0;
  const Colour colour = b->down ? BLACK : Colour(255, 255, 255, alpha);
  font.draw_text_centred(b->x1 + o, b->y1 - 1 + o, b->x2 + o, b->y2 - 1 + o, layer, b->caption, colour);
  // The alpha test keeps the marks away while the button is faded out, as the mouse may already
  // lie over it.
  if ((over || b->down) && alpha > 0) {
    const int w = font.text_width(b->caption);
    const Colour mark(255, 255, 255, alpha);
    // The marks follow the text width, not the button: with edges 462 and 561 and a caption 60
    // wide they go to x 461 and 547.
    screen_2d.draw_bitmap(int16_t((b->x1 + b->x2 - w) / 2 - 20), int16_t(b->y1 + 8), layer, "MARK",
                          &common_element_2_interface_res, mark, Renderer2D::BLEND_NORMAL, 0, 2, 0);
    screen_2d.draw_bitmap(int16_t((b->x1 + b->x2 + w) / 2 + 6), int16_t(b->y1 + 8), layer, "MARK",
                          &common_element_2_interface_res, mark, Renderer2D::BLEND_NORMAL, 0, 2, 0);
  }
  return 1;
}

}  // namespace

// Creates the widgets at their out positions, the back button at alpha 0, so that an opening has
// only to move them. Captions that name a key are left to set_key_captions(), which load_images()
// runs at each opening.
void IngameMenuInterface::build() {
  for (int k = 0; k < COMMANDS; ++k) {
    const int16_t top = button_top(k, false);
    commands[k].create_custom(BUTTON_X1, top, BUTTON_X2, int16_t(top + BUTTON_HEIGHT), draw_command, 1, 0, 0,
                              1, 1, 1);
    if (!caption_actions[k])
      commands[k].set_caption(text_interf.get_text("IGAMEMNU", caption_texts[k]), &font_goudy14_22_white,
                              0xFFFFFFFFu, 0, 2, 0, 1, 1);
  }
  back_button.create_custom(462, 712, 561, 742, draw_marked, 1, 0, 0, 1, 1, 1);
  back_button.set_caption(text_interf.get_text("IGAMEMNU", 14), &font_goudy14_22_white, 0xFFFFFFFFu, 0, 2, 0,
                          1, 1);
  back_button.set_alpha(0, 0.0f, 0.0f, 1, 0);
  frame_image.create(FRAME_X, FRAME_OUT_Y, &common_element_2_interface_res, "FRAME", 0xFF000000u, 3, 0, 2, 0,
                     -1, -1, -1, -1, 0, -1, -1, 0, 1, 1);
  bar_image.create(BAR_OUT_X, BAR_Y, &common_element_2_interface_res, "LONGBAR", 0xFF000000u, 3, 0, 2, 0, -1,
                   -1, -1, -1, 0, -1, -1, 0, 1, 1);
}

void IngameMenuInterface::free() {
  unload_images();
  for (Button2D& b : commands) b.release();
  back_button.release();
  frame_image.destroy();
  bar_image.destroy();
}

void IngameMenuInterface::load_images() {
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  const char* names[2] = {"COMMELE2", "COMMELE3"};
  // A filled slot is kept, since hide() leaves the textures loaded and the next opening comes
  // through here again.
  for (int i = 0; i < 2; ++i)
    if (!textures[i]) textures[i] = texture_array.get_texture(names[i], 1, 0);
  texture_array.set_mip_levels(mip_levels);
  set_key_captions();
}

void IngameMenuInterface::unload_images() {
  for (Texture*& t : textures) {
    if (t) texture_array.release(t);
    t = nullptr;
  }
}

// The captions that name a key follow the current bindings.
void IngameMenuInterface::set_key_captions() {
  for (int k = 0; k < COMMANDS; ++k) {
    if (!caption_actions[k]) continue;
    const char* key = remap_key_system.key_desc(int(config.control_scheme), caption_actions[k]);
    commands[k].set_caption(text_interf.get_text("IGAMEMNU", caption_texts[k], key ? key : ""),
                            &font_goudy14_22_white, 0xFFFFFFFFu, 0, 2, 0, 1, 1);
  }
}

void IngameMenuInterface::open() {
  open_flag = 1;
  question = NO_QUESTION;
  pending_click_x = pending_click_y = -1;
  closing = 0;
  paused = 1;
  screen_imports.pause_game();
  for (int k = 0; k < COMMANDS; ++k) {
    const int32_t screen = command_screens[k];
    // A command with code 0 is carried out by this menu and is always enabled; the others depend
    // on can_open(), which refuses OBJECTIVES and MESSAGE_LOG.
    commands[k].flags.enabled = screen == 0 || InterfaceSwitcher::can_open(screen) ? 1 : 0;
  }
  in_game_menu_background.set_title(text_interf.get_text("IGAMEMNU", 15));
  in_game_menu_background.slide_in();
  opening = 1;
}

// Undoes the pause only if this menu still holds it, so it does nothing after the pause has passed
// to the next screen.
void IngameMenuInterface::resume() {
  if (!paused) return;
  paused = 0;
  screen_imports.resume_game();
}

// Sends the widgets out and leaves the frame where it is. What follows is settled in animate()
// from `interface_switcher.pending`, so a caller that wants another screen must set that code
// before the slides end.
void IngameMenuInterface::close() {
  player_controller.restore_cursor();
  closing = 1;
  for (int k = 0; k < COMMANDS; ++k)
    commands[k].move_to(BUTTON_X1, button_top(k, false), SLIDE_SPEED, SLIDE_ACCELERATION, 0,
                        BUTTON_DELAY_MS * k);
  frame_image.move_to(FRAME_X, FRAME_OUT_Y, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 352);
  bar_image.move_to(BAR_OUT_X, BAR_Y, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 150);
  back_button.set_alpha(0, FADE_SPEED, 0.0f, 0, 0);
  sound_man.play_interface_sound("BUTTON_SLIDE_MANY");
}

// Clears `paused` without calling resume_game(), so a caller that wants the game running again
// must call resume() first.
void IngameMenuInterface::hide() {
  for (int k = 0; k < COMMANDS; ++k) commands[k].move_to(BUTTON_X1, button_top(k, false), 0.0f, 0.0f, 1, 0);
  frame_image.move_to(FRAME_X, FRAME_OUT_Y, 0.0f, 0.0f, 1, 0);
  bar_image.move_to(BAR_OUT_X, BAR_Y, 0.0f, 0.0f, 1, 0);
  back_button.set_alpha(0, 0.0f, 0.0f, 1, 0);
  open_flag = opening = closing = 0;
  paused = 0;
  if (question != NO_QUESTION) generic_popup_interface.unload_images();
  question = NO_QUESTION;
}

// The one signal that ends both opening and closing in animate(): a widget missing from this test
// could still be moving when unload_images() runs.
bool IngameMenuInterface::at_rest() const {
  for (const Button2D& b : commands)
    if (moving(b)) return false;
  return !moving(back_button) && !moving(frame_image) && !moving(bar_image);
}

void IngameMenuInterface::animate() {
  if (!open_flag) return;
  InGameMenuBackground& frame = in_game_menu_background;
  // 1. The frame has slid out: back to play, or on to the screen waiting.
  if (!frame.is_active()) {
    // The flag is cleared and the pause lifted before the next screen opens, so that resume_game()
    // cannot undo a pause which that screen takes.
    open_flag = 0;
    frame.set_title("");
    resume();
    if (interface_switcher.pending != InterfaceSwitcher::NONE)
      interface_switcher.open_pending();
    else
      interface_switcher.reset();
    return;
  }
  // 2.
  if (!frame.is_in()) return;
  // 3. The buttons slide in, the last one first.
  if (opening == 1) {
    // Runs once per opening, as `opening` moves to 2 below. The button delays go from 352 ms for
    // command 0 down to 44 for command 7.
    load_images();
    frame_image.move_to(FRAME_X, FRAME_IN_Y, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 0);
    bar_image.move_to(0, BAR_Y, SLIDE_SPEED, SLIDE_ACCELERATION, 0, 0);
    for (int k = 0; k < COMMANDS; ++k)
      commands[k].move_to(BUTTON_X1, button_top(k, true), SLIDE_SPEED, SLIDE_ACCELERATION, 0,
                          BUTTON_DELAY_MS * (COMMANDS - k));
    back_button.set_alpha(1, FADE_SPEED, 0.0f, 0, 200);
    sound_man.play_interface_sound("BUTTON_SLIDE_MANY");
    opening = 2;
  }
  // 4.
  for (Button2D& b : commands) b.update();
  back_button.update();
  frame_image.update();
  bar_image.update();
  // 5.
  if (!at_rest()) return;
  if (opening) {
    opening = 0;
    if (pending_click_x >= 0) take_pending_click();
  } else if (closing) {
    closing = 0;
    unload_images();
    const int32_t pending = interface_switcher.pending;
    // With no screen waiting the frame slides out, and a later call ends the menu in step 1. The
    // unit attributes go the same way: their code stays pending and is opened in step 1, after
    // play has resumed.
    if (pending == InterfaceSwitcher::NONE || pending == InterfaceSwitcher::UNIT_ATTRIBUTES) {
      frame.slide_out();
      return;
    }
    // The next screen opens with the frame kept in place; it takes the pause over.
    interface_switcher.open_pending();
    // Success is read from these two screens alone, so any other code handed to open_pending()
    // ends in the branch below. When SAVE has opened, `paused` is cleared without a resume_game()
    // call, so this menu no longer lifts the pause.
    if (option_menu_interface.is_active() || save_menu_interface.is_active()) {
      open_flag = 0;
      paused = 0;
    } else {
      // Its screen did not open: back to play.
      interface_switcher.reset();
      // `open_flag` and `paused` stay set, so step 1 resumes play when the frame is gone.
      frame.slide_out();
    }
  }
}

void IngameMenuInterface::ask(uint8_t which) {
  question = which;
  GenericPopupInterface& popup = generic_popup_interface;
  popup.set_title(nullptr, nullptr);
  // Leaving warns of lost play only when the game ran on since the last save.
  const char* first = which == ASK_RESTART                    ? text_interf.get_text("IGAMEMNU", 12)
                      : save_menu_interface.play_since_save() ? text_interf.get_text("IGAMEMNU", 10)
                                                              : nullptr;
  const char* go_on = text_interf.get_text("IGAMEMNU", 11);
  char text[GenericPopupInterface::TEXT_MAX + 1];
  if (first)
    std::snprintf(text, sizeof text, "%s\n%s", first, go_on);
  else
    std::snprintf(text, sizeof text, "%s", go_on);
  popup.set_text(text, nullptr);
  popup.set_buttons(GenericPopupInterface::OK | GenericPopupInterface::CANCEL);
  popup.load_images();
}

void IngameMenuInterface::answer() {
  GenericPopupInterface& popup = generic_popup_interface;
  // Copied before `question` is cleared; Cancel then just leaves the menu up, as nothing else has
  // changed.
  const uint8_t which = question;
  popup.unload_images();
  question = NO_QUESTION;
  if (popup.get_result() != GenericPopupInterface::OK) return;
  switch (which) {
    case ASK_QUIT:
      if (!quit_interface.is_active()) {
        quit_interface.open(1);
        screen_imports.set_game_speed(0.0f);
      }
      break;
    case ASK_MAIN_MENU:
      quit_interface.open(0);
      hide();
      in_game_menu_background.hide();
      interface_switcher.reset();
      screen_imports.set_game_speed(0.0f);
      break;
    case ASK_RESTART:
      if (screen_imports.scenario_number() == 0) break;
      // resume() must come before hide(), which clears `paused` and would turn resume() into a
      // no-op with the pause still in force.
      resume();
      hide();
      in_game_menu_background.hide();
      interface_switcher.reset();
      save_menu_interface.forget_save();
      screen_imports.start_battle(screen_imports.scenario_number(), screen_imports.battle_part(), 0);
      screen_imports.set_state(AppState::scenario_loading);
      break;
    default:
      break;
  }
}

void IngameMenuInterface::run_command(int k) {
  switch (k) {
    case RESTART:
      ask(ASK_RESTART);
      break;
    case MAIN_MENU:
      ask(ASK_MAIN_MENU);
      break;
    case QUIT:
      ask(ASK_QUIT);
      break;
    default:
      // Only commands with a nonzero screen code may reach this; a code of 0 is NONE and would
      // just close the menu.
      interface_switcher.pending = command_screens[k];
      close();
      break;
  }
}

// Clears the stored position first, so a click is used once at most. A position in the gap between
// two buttons, such as y 180, matches nothing and is dropped, as is one on a dimmed command.
void IngameMenuInterface::take_pending_click() {
  const int x = pending_click_x, y = pending_click_y;
  pending_click_x = pending_click_y = -1;
  auto under = [&](const Button2D& b) {
    return b.flags.shown && b.flags.enabled && x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
  };
  for (int k = 0; k < COMMANDS; ++k) {
    if (!under(commands[k])) continue;
    if (commands[k].sound) sound_man.play_interface_sound(Button2D::CLICK_SOUND);
    run_command(k);
    return;
  }
  if (under(back_button)) {
    if (back_button.sound) sound_man.play_interface_sound(Button2D::CLICK_SOUND);
    close();
  }
}

int IngameMenuInterface::input() {
  if (!open_flag) return 0;
  // A further click during the slide replaces the earlier one, so the last counts.
  if (opening && !closing && mouse.has_mouse_event() && mouse.event_kind == INPUT_LEFT_DOWN) {
    pending_click_x = mouse.press_x(0);
    pending_click_y = mouse.press_y(0);
  }
  if (opening || closing || !in_game_menu_background.is_in()) return 1;
  if (question != NO_QUESTION) {
    if (generic_popup_interface.input()) answer();
    return 1;
  }
  // When the back button answers, poll_keys() is not called, so nothing is pending and the menu
  // closes to play. The hot key of another screen leaves its code pending, and the game menu key
  // gives 2 with none pending; all three end in close().
  if (back_button.poll(KEY_ESCAPE, 0, -1, 0, 0, 0) != Button2D::NOTHING ||
      interface_switcher.poll_keys() != 0) {
    // draw_marked() would otherwise show the button pressed while it fades out.
    back_button.down = 0;
    close();
    return 1;
  }
  for (int k = 0; k < COMMANDS; ++k) {
    if (commands[k].poll(0, 0, -1, 0, 0, 0) == Button2D::NOTHING || !commands[k].flags.enabled) continue;
    // One command per call: it has set `question` or `closing`, and the remaining buttons must not
    // act on top of that.
    run_command(k);
    break;
  }
  return 1;
}

void IngameMenuInterface::draw() {
  if (!open_flag) return;
  InGameMenuBackground& frame = in_game_menu_background;
  if (frame.is_in() && !opening && !closing) mouse.show_cursor();
  frame.draw(0);
  if (!frame.is_in()) return;
  if (question != NO_QUESTION) {
    generic_popup_interface.draw();
    return;
  }
  // The frame image only times the slide: its picture, at its own size, would cross the commands.
  for (Button2D& b : commands) b.draw(LAYER, 7);
  bar_image.draw(LAYER, 7);
  back_button.draw(LAYER, 7);
}
