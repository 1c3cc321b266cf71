/*
 * Plays the good or bad ending as a timed run of stages over three widgets: a picture, a text and
 * the closing fin. open resets them and pauses the game; then animate advances their fades and
 * moves, while draw calls step, which adds the frame time and decides when a stage is over. enter
 * sets up a stage and zeroes the timer; step_slide, step_good and step_bad watch the timer and the
 * widgets' alpha to leave it. Both animate and draw must therefore run for the ending to proceed,
 * until finish hands over to the credits.
 */
#include "screens/ending_interface.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "engine3d/colour.h"
#include "engine3d/texture_array.h"
#include "foundation/frame_clock.h"
#include "foundation/text_interf.h"
#include "gui/font_2d.h"
#include "gui/interface_res.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "media/sound_man.h"
#include "screens/screen_imports.h"

EndingInterface ending_interface;

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;
constexpr float PICTURE_FADE_IN = 0.2f, FIRST_SCALE = 1.779f;

bool transparent(const Widget2D& w) {
  return w.alpha == 0.0f;
}

// Fades to 0 at v per second, unless that fade already runs.
void fade_out(Widget2D& w, float v) {
  // Callers repeat this on every step once their time has come, so a fade already under way must
  // not be started again.
  if (w.alpha == 0.0f || (w.fading.running && w.fading.target == 0.0f)) return;
  w.set_alpha(0, v, 0.0f, 0, 0);
}

bool fading(const Widget2D& w) {
  return w.fading.running != 0;
}

// The slides that only play their cue and fade out: the picture at 0.2 per second from
// `picture_out` ms, the text from `text_out` ms, which leads to the next stage.
struct Slide {
  int16_t stage;
  const char* cue;
  uint32_t cue_at, picture_out, text_out;
  float text_speed;
};
// Stage 1 as an example: the sound at 2 s, the opaque picture fading from 19 s for 5 s, the text
// from 21 s for about 3.3 s, so the next slide can begin after some 24.3 s.
constexpr Slide GOOD_SLIDES[] = {
    {1, "END_GOOD_1", 2000, 19000, 21000, 0.3f},
    {3, "END_GOOD_2", 2000, 19800, 21800, 0.3f},
    {9, "END_GOOD_4", 1500, 14700, 17700, 0.3f},
    {11, "END_GOOD_5", 2000, 17800, 20800, 0.3f},
};
// Bad stages 5, 7, 11 and 13 are absent because step_bad handles them itself.
constexpr Slide BAD_SLIDES[] = {
    {1, "END_BAD_1", 2500, 22200, 25700, 0.2f},
    {3, "END_BAD_2", 2500, 18900, 23900, 0.3f},
    {9, "END_BAD_5", 2000, 20000, 25000, 0.3f},
};

}  // namespace

// Gives the sheet for kind k and stage s. An even stage from 2 on names the same sheet as the
// stage before it, so a reload during the fade-out finds the same picture. Null means there is no
// sheet to load.
const char* EndingInterface::picture_texture(int k, int s) {
  static const char* const GOOD_NAMES[] = {"G_END1", "G_END1", "G_END1", "G_END2", "G_END2", "G_END3",
                                           "G_END3", "G_END4", "G_END4", "G_END5", "G_END5", "G_END6",
                                           "G_END6", "G_END7", "G_END7", "G_END8", "G_END8"};
  static const char* const BAD_NAMES[] = {"B_END1", "B_END1", "B_END1", "B_END2", "B_END2", "B_END3",
                                          "B_END3", "B_END3", "B_END3", "B_END4", "B_END4", "B_END5",
                                          "B_END5", nullptr,  nullptr,  nullptr,  nullptr};
  if (s < 0 || s > 16) return nullptr;
  return k == BAD ? BAD_NAMES[s] : GOOD_NAMES[s];
}

void EndingInterface::build() {
  picture.create(-745, -53, &ending_interface_res, "good1", WHITE, 3, 0, 2, 1, -1, -1, -1, -1, 0, -1, -1, 0,
                 1, 1);
  picture.set_alpha(0, 0, 0, 1, 0);
  text.create_text(40, 20, &font_dauphin_14_bold, "", Image2D::ALIGN_WRAPPED_CENTRED, WHITE, 0, 0, 2, 0, 1.0f,
                   1.0f, 0, 1, 1);
  text.set_size_and_source(590, 220, TEXT_GAP, 0, 0, 0, 0);
  text.set_alpha(0, 0, 0, 1, 0);
  fin.create(365, 291, &ending_interface_res, "fin", WHITE, 3, 0, 2, 1, -1, -1, -1, -1, 0, -1, -1, 0, 1, 1);
  fin.set_alpha(0, 0, 0, 1, 0);
  stage = 0;
  kind = GOOD;
}

void EndingInterface::free() {
  shown = 0;
  unload_images();
  picture.destroy();
  text.destroy();
  fin.destroy();
  stage = 0;
  kind = GOOD;
}

// Puts one entry of the ENDING texts, or two joined by a line break, into the box given by its
// corners. The old move is stopped first, or it would carry the new text along.
void EndingInterface::place_text(int number, int x1, int y1, int x2, int y2, int second) {
  std::string t = text_interf.get_text("ENDING", number);
  if (second) t += std::string("\n") + text_interf.get_text("ENDING", second);
  text.set_text(t.c_str());
  text.stop_move();
  text.x1 = int16_t(x1), text.y1 = int16_t(y1);
  text.set_size_and_source(int16_t(x2), int16_t(y2), ENDING_TEXT_GAP, 0, 0, 0, 0);
}

void EndingInterface::open(int k) {
  // An unknown kind changes nothing: the game is not paused and the cursor is not hidden.
  if (k != GOOD && k != BAD) return;
  shown = 1;
  kind = uint8_t(k);
  std::snprintf(picture.name, sizeof picture.name, "%s", kind == GOOD ? "good1" : "bad1");
  picture.set_alpha(0, 0, 0, 1, 0);
  picture.stop_resize();
  if (const BmpEntry* e = ending_interface_res.find(picture.name)) {
    picture.x2 = int16_t(picture.x1 + e->width - 1);
    picture.y2 = int16_t(picture.y1 + e->height - 1);
  }
  picture.move_to(int16_t(kind == GOOD ? -745 : -109), int16_t(kind == GOOD ? -53 : -67), 0, 0, 1, 0);
  if (kind == GOOD)
    place_text(1, 40, 20, 590, 220);
  else
    place_text(9, 400, 768, 950, 1068);
  text.set_alpha(0, 0, 0, 1, 0);
  text.font = &font_dauphin_14_bold;
  fin.set_alpha(0, 0, 0, 1, 0);
  stage = 0;
  timer = 0;
  cue_played = 0;
  // kind and stage must be set by now, as they select the picture's sheet.
  load_images();
  mouse.hide_cursor();
  screen_imports.pause_game();
}

void EndingInterface::close() {
  // Cleared before unload_images, which holds on to the ENDING texture for as long as shown is
  // set.
  shown = 0;
  unload_images();
  std::snprintf(picture.name, sizeof picture.name, "%s", "good1");
  picture.stop_move();
  picture.stop_resize();
  picture.x1 = -745, picture.y1 = -53;
  if (const BmpEntry* e = ending_interface_res.find("good1")) {
    picture.x2 = int16_t(picture.x1 + e->width - 1);
    picture.y2 = int16_t(picture.y1 + e->height - 1);
  }
  picture.set_alpha(0, 0, 0, 1, 0);
  text.stop_move();
  text.x1 = 40, text.y1 = 20;
  text.set_size_and_source(590, 220, TEXT_GAP, 0, 0, 0, 0);
  text.set_alpha(0, 0, 0, 1, 0);
  fin.set_alpha(0, 0, 0, 1, 0);
  stage = 0;
  kind = GOOD;
  mouse.show_cursor();
  screen_imports.resume_game();
}

// A sheet already held is kept, so changing the picture takes unload_images first, as reload does.
// The mip level setting is shared with other users of the texture array and is therefore restored.
void EndingInterface::load_images() {
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  if (!picture_tex)
    if (const char* name = picture_texture(kind, stage)) picture_tex = texture_array.get_texture(name, 1, 0);
  if (!ending_tex) ending_tex = texture_array.get_texture("ENDING", 1, 0);
  texture_array.set_mip_levels(mip_levels);
}

void EndingInterface::unload_images() {
  if (picture_tex) texture_array.release(picture_tex);
  picture_tex = nullptr;
  if (!shown && ending_tex) {
    texture_array.release(ending_tex);
    ending_tex = nullptr;
  }
}

void EndingInterface::reload() {
  unload_images();
  load_images();
}

void EndingInterface::animate() {
  if (!shown) return;
  picture.update();
  text.update();
  fin.update();
}

// Starts a new picture: takes the sheet of the current stage, so stage must be set beforehand,
// then sizes, fades in and places the bitmap. x and y are its top left corner after scaling.
void EndingInterface::set_up(const char* name, int x, int y, int fade_delay, float extra_scale) {
  reload();
  std::snprintf(picture.name, sizeof picture.name, "%s", name);
  picture.stop_move();
  picture.stop_resize();
  // Back to the bitmap's own size, so that the scaling below does not build on what the last slide
  // left.
  if (const BmpEntry* e = ending_interface_res.find(name)) {
    picture.x2 = int16_t(picture.x1 + e->width - 1);
    picture.y2 = int16_t(picture.y1 + e->height - 1);
  }
  picture.set_alpha(1, PICTURE_FADE_IN, 0.0f, 0, fade_delay);
  picture.scale(FIRST_SCALE, 0, 0, Widget2D::ANCHOR_BOTTOM_RIGHT, 1, 0);
  if (extra_scale != 0.0f) picture.scale(extra_scale, 0, 0, Widget2D::ANCHOR_BOTTOM_RIGHT, 1, 0);
  // Placed last, because scaling about the bottom right corner shifts the top left one.
  picture.move_to(int16_t(x), int16_t(y), 0, 0, 1, 0);
}

// Called on every step, but cue_played lets the sound through once; enter clears it for the stages
// it gives a cue. A long frame that jumps past the time still plays the sound.
void EndingInterface::cue(const char* name, uint32_t at) {
  if (cue_played || timer < at) return;
  cue_played = 1;
  ++cues_played;
  sound_man.play_interface_sound(name);
}

// The stage is set before anything else because set_up picks the sheet by it. Even stages have no
// case: the fades already running simply go on until the step functions find them finished.
void EndingInterface::enter(int s) {
  stage = int16_t(s);
  timer = 0;
  if (kind == GOOD) {
    switch (s) {
      case 1:
        set_up("good1", -745, -53);
        picture.scale(0.63f, 33, 0, 3, 0, 0);
        text.set_alpha(1, 0.5f, 0, 0, 2000);
        cue_played = 0;
        break;
      case 3:
        set_up("good2", -745, -453);
        picture.move_to(-45, -53, 33, 0, 0, 0);
        place_text(2, 450, 768, 1000, 968);
        // Visible at once, since the box still lies below the screen; the move brings it in after
        // 2 s.
        text.set_alpha(1, 0, 0, 1, 0);
        text.move_to(450, 460, 45, -3, 0, 2000);
        cue_played = 0;
        break;
      case 5:
        set_up("good3", -399, -53);
        picture.move_to(-399, -453, 32, 0, 0, 0);
        place_text(3, 450, 768, 1000, 968);
        text.set_alpha(1, 0, 0, 1, 0);
        text.move_to(450, 460, 45, -3, 0, 2000);
        cue_played = 0;
        break;
      case 7:
        // The text from stage 5 is still up and stays with this picture until step_good fades it.
        set_up("good4", -58, -53);
        picture.scale(0.63f, 50, 0, 2, 0, 0);
        break;
      case 9:
        set_up("good5", -745, -53);
        picture.scale(0.562f, 44, 0, 3, 0, 0);
        place_text(4, 450, 768, 1000, 968);
        text.set_alpha(1, 0, 0, 1, 0);
        text.move_to(450, 460, 50, -4, 0, 1500);
        cue_played = 0;
        break;
      case 11:
        set_up("good6", -740, -277);
        picture.move_to(-58, -277, 30, 0, 0, 0);
        place_text(5, 50, 460, 600, 660);
        text.set_alpha(0, 0, 0, 1, 0);
        text.set_alpha(1, 0.5f, 0, 0, 2000);
        cue_played = 0;
        break;
      case 13:
        // The two factors nearly cancel out, 0.615 x 1.627 being about 1.0: the picture is made
        // smaller at once and then grows slowly.
        set_up("good7", -53, -70, 3000, 0.615f);
        picture.scale(1.627f, 37, 0, 5, 0, 0);
        place_text(6, 237, 0, 787, 768);
        text.set_alpha(0, 0, 0, 1, 0);
        text.set_alpha(1, 0.5f, 0, 0, 0);
        cue_played = 0;
        break;
      default:
        break;
    }
    return;
  }
  switch (s) {
    case 1:
      set_up("bad1", -109, -67, 0, 0.682f);
      picture.scale(1.333f, 19, 0, 4, 0, 0);
      text.set_alpha(1, 0, 0, 1, 0);
      // The box is 300 high, so a top edge at -300 takes it wholly off the top of the screen.
      text.move_to(400, -300, 33, 0, 0, 2000);
      cue_played = 0;
      break;
    case 3:
      set_up("bad2", -743, -519);
      picture.scale(0.615f, 38, 0, 0, 0, 0);
      place_text(10, 60, 768, 610, 1068);
      text.set_alpha(1, 0, 0, 1, 0);
      text.move_to(60, -300, 39, 0, 0, 2000);
      cue_played = 0;
      break;
    case 5:
      // Text alone: the picture faded out before stage 4 ended, and no new one is set up.
      place_text(11, 237, 0, 787, 768);
      text.set_alpha(1, 0.3f, 0, 0, 0);
      cue_played = 0;
      break;
    case 7:
      set_up("bad3", -53, -53);
      picture.move_to(-745, -502, 50, 0, 0, 0);
      place_text(12, 237, 0, 787, 768, 13);
      text.set_alpha(1, 0.4f, 0, 0, 0);
      cue_played = 0;
      break;
    case 9:
      set_up("bad4", -55, -278);
      picture.move_to(-744, -278, 28, 0, 0, 0);
      place_text(14, 65, 768, 615, 1068, 15);
      text.set_alpha(1, 0, 0, 1, 0);
      text.move_to(65, -300, 35, 0, 0, 1500);
      cue_played = 0;
      break;
    case 11:
      set_up("bad5", -399, -514, 2000);
      picture.scale(0.617f, 30, 0, 6, 0, 0);
      place_text(16, 237, 0, 787, 768);
      text.set_alpha(0, 0, 0, 1, 0);
      text.set_alpha(1, 0.5f, 0, 0, 0);
      cue_played = 0;
      break;
    case 13:
      // The picture of stage 11 stays, so set_up is not called: with no sheet named for this
      // stage, its reload would release the present one and take none in its place.
      place_text(17, 237, 0, 787, 768);
      text.set_alpha(0, 0, 0, 1, 0);
      text.set_alpha(1, 0.5f, 0, 0, 0);
      cue_played = 0;
      break;
    default:
      break;
  }
}

// Returns true when the current stage is in the table, and step then leaves out step_good and
// step_bad.
bool EndingInterface::step_slide() {
  const Slide* slides = kind == GOOD ? GOOD_SLIDES : BAD_SLIDES;
  const size_t count = kind == GOOD ? std::size(GOOD_SLIDES) : std::size(BAD_SLIDES);
  for (size_t i = 0; i < count; ++i) {
    const Slide& s = slides[i];
    if (s.stage != stage) continue;
    cue(s.cue, s.cue_at);
    if (timer >= s.picture_out) fade_out(picture, 0.2f);
    // enter zeroes the timer but leaves both fades running; the even stage that follows waits for
    // them.
    if (timer >= s.text_out) fade_out(text, s.text_speed), enter(stage + 1);
    return true;
  }
  return false;
}

void EndingInterface::step_good() {
  const bool both_gone = transparent(picture) && transparent(text);
  switch (stage) {
    case 5:
      cue("END_GOOD_3", 2000);
      // Only the picture goes. Stage 6 waits for it alone, so the text carries over into stage 7.
      if (timer >= 8750) fade_out(picture, 0.2f), enter(6);
      break;
    case 6:
      if (transparent(picture)) enter(7);
      break;
    case 7:
      if (timer >= 6750 && !fading(text)) fade_out(text, 0.3f);
      if (timer >= 8750) fade_out(picture, 0.2f), enter(8);
      break;
    case 13:
      cue("END_GOOD_6", 0);
      if (timer >= 17200) fade_out(picture, 0.2f);
      if (timer >= 22200 && !fading(text)) fade_out(text, 0.3f), enter(14);
      break;
    case 14:
      // The last picture is set up once it is out (its fade-in waits 3 s).
      if (transparent(picture) && !fading(picture)) {
        // Alpha is still 0 while the new fade-in waits, so a test for transparency alone would set
        // the picture up again on the next step; hence the test for a running fade.
        set_up("good8", -399, -530, 3000);
        picture.scale(0.617f, 30, 0, 6, 0, 0);
      }
      if (transparent(text)) {
        place_text(7, 237, 0, 787, 768);
        text.set_alpha(1, 0.5f, 0, 0, 0);
        // Cleared before the call to cue, which with timer and start time both 0 plays the sound
        // in this same step.
        cue_played = 0;
        stage = 15;
        timer = 0;
        cue("END_GOOD_7", 0);
      }
      break;
    case 15:
      if (timer >= 19500) fade_out(picture, 0.2f), fade_out(text, 0.5f);
      // The text is still at alpha 0 when this stage begins. Asking for timer > 0 leaves a frame
      // for its fade-in to start, or the stage could end at once.
      if (transparent(text) && timer > 0) {
        fin.set_alpha(1, 0.5f, 0, 0, 0);
        enter(16);
      }
      break;
    case 16:
      // With the fades begun at 19.5 s of stage 15, the text is out at 21.5 s, fin is full at 23.5
      // s, the picture is out at 24.5 s and fin at about 29.5 s.
      if (transparent(picture)) fade_out(fin, 0.2f);
      if (transparent(fin) && timer > 0) finish();
      break;
    default:
      // Stages 2, 4, 8, 10 and 12 wait until the picture and the text are out.
      if (both_gone) enter(stage + 1);
      break;
  }
}

void EndingInterface::step_bad() {
  const bool both_gone = transparent(picture) && transparent(text);
  switch (stage) {
    case 5:
      cue("END_BAD_3", 500);
      if (timer >= 14200) fade_out(text, 0.3f), enter(6);
      break;
    case 7:
      cue("END_BAD_4", 500);
      if (!picture.motion.running && !picture.sizing.running) picture.scale(0.615f, 33, 0, 0, 0, 0);
      if (timer >= 38600) fade_out(picture, 0.2f), fade_out(text, 0.3f), enter(8);
      break;
    case 11:
      cue("END_BAD_6", 500);
      if (timer >= 16100) fade_out(text, 0.3f), enter(12);
      break;
    case 12:
      // Only the text has to be out; the picture remains behind the next one.
      if (transparent(text)) enter(13);
      break;
    case 13:
      cue("END_BAD_7", 500);
      if (timer >= 7700 && !fading(picture)) fade_out(picture, 0.2f);
      if (timer >= 10700) fade_out(text, 0.3f), enter(14);
      break;
    case 14:
      if (transparent(text)) {
        fin.set_alpha(1, 0.5f, 0, 0, 0);
        enter(15);
      }
      break;
    case 15:
      // At 0.5 per second fin takes 2 s to appear, stands for 2 s and then needs 5 s to fade.
      if (timer >= 4000) fade_out(fin, 0.2f);
      if (transparent(fin) && timer > 0) finish();
      break;
    default:
      if (both_gone) enter(stage + 1);
      break;
  }
}

void EndingInterface::step() {
  timer += frame_clock.elapsed_ms;
  if (stage == 0) {
    // Stage 0 just waits out FADE_MS; any time beyond it is dropped, as enter zeroes the timer.
    if (timer < FADE_MS) return;
    stage = 1;
    reload();
    enter(1);
    return;
  }
  if (step_slide()) return;
  if (kind == GOOD)
    step_good();
  else
    step_bad();
}

void EndingInterface::finish() {
  // The battle is ended first, while the game is still paused, because close resumes it.
  screen_imports.end_battle();
  close();
  screen_imports.set_state(AppState::credits);
}

void EndingInterface::draw() {
  if (!shown) return;
  step();
  // step may have run finish, which closes the screen and releases its textures, so shown is asked
  // again before drawing.
  if (!shown) return;
  const int alpha = overlay_alpha();
  screen_2d.draw_quad(0, 0, 1023, 767, LAYER, Colour(0, 0, 0, alpha), nullptr, Renderer2D::BLEND_NORMAL, 0, 2,
                      0);
  // The order matters: the masks go over the moving picture, and text and fin over the masks.
  picture.draw(LAYER, 7);
  const Colour shade(0, 0, 0, alpha);
  screen_2d.draw_bitmap(0, 0, LAYER, "mask_t", &ending_interface_res, shade, Renderer2D::BLEND_NORMAL, 0, 2,
                        0);
  screen_2d.draw_bitmap(0, 640, LAYER, "mask_b", &ending_interface_res, shade, Renderer2D::BLEND_NORMAL, 0, 2,
                        0);
  text.draw(LAYER, 7);
  fin.draw(LAYER, 7);
}
