/*
 * Plays the opening sequence: `step` goes from 0 through the logo movie (1), a still picture (2)
 * and the second movie (3) to 4, where animate() switches the program to the boot state. animate()
 * opens the movies and times the still, draw() feeds the running movie its clock and moves on when
 * it ends, and input() skips ahead. A movie therefore advances only while draw() is called.
 * Closing a movie goes with setting `movie_start_time` to 0, which draw() takes as not yet
 * started.
 */
#include "screens/intro_interface.h"

#include "engine3d/colour.h"
#include "engine3d/texture_2d.h"
#include "engine3d/texture_array.h"
#include "foundation/error_reporter.h"
#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "game/display_mode.h"
#include "gui/renderer_2d.h"
#include "media/mouse_key.h"
#include "media/music_player.h"
#include "media/sound_man.h"
#include "media/video_reader.h"
#include "screens/screen_imports.h"

IntroInterface intro_interface;

namespace {

const Colour BLACK(0, 0, 0, 255);

void black(int x1, int y1, int x2, int y2) {
  screen_2d.draw_quad(int16_t(x1), int16_t(y1), int16_t(x2), int16_t(y2), IntroInterface::BAR_LAYER, BLACK,
                      nullptr, Renderer2D::BLEND_NORMAL, 0, 0, 0);
}

void black_screen() {
  black(0, 0, display_mode.width - 1, display_mode.height - 1);
}

}  // namespace

void IntroInterface::build() {
  picture = nullptr;
  is_open = false;
}

void IntroInterface::free() {
  unload_images();
}

void IntroInterface::open() {
  mouse.hide_cursor();
  step = 0;
  step_time = 0;
  is_open = true;
  load_images();
}

void IntroInterface::close() {
  if (video_player.is_open) {
    video_player.close();
    movie_start_time = 0;
  }
  is_open = false;
  unload_images();
}

void IntroInterface::load_images() {
  if (picture) return;
  const int32_t mip_levels = texture_array.get_mip_levels();
  texture_array.set_mip_levels(1);
  picture = texture_array.get_texture(STILL_PICTURE, 1, 0);
  texture_array.set_mip_levels(mip_levels);
}

void IntroInterface::unload_images() {
  if (picture) {
    texture_array.release(picture);
    picture = nullptr;
  }
  // Takes back the volume set by open_movie(). It runs even when no picture is held, so close()
  // and free() both restore the configured volume.
  music_player.set_volume(config.music_volume);
}

// A missing or unplayable movie leaves the player closed, which animate() reads as a step to skip;
// the music volume then stays as it was.
void IntroInterface::open_movie(const char* path) {
  if (!Misc::file_exists(path)) {
    error_reporter.warn("Movie not found, skipped: %s", path);
    return;
  }
  video_player.open(path, sound_man.stream(1));
  if (video_player.is_open) music_player.set_volume(MOVIE_MUSIC_VOLUME);
}

void IntroInterface::next_step() {
  video_player.close();
  movie_start_time = 0;
  ++step;
  step_time = frame_clock.real_ms;
}

// The picture fitted to the screen keeping its aspect, black bars on the sides it does not fill.
void IntroInterface::draw_movie(int answer) {
  const int W = display_mode.width, H = display_mode.height;
  const int w0 = video_player.width, h0 = video_player.height;
  const bool picture_ready = answer == VideoReader::NEW_PICTURE || answer == VideoReader::ENDED_WITH_PICTURE;
  if (!picture_ready || !video_player.texture || w0 <= 0 || h0 <= 0) {
    black_screen();
    return;
  }
  const float by_height = float(H) / float(h0), by_width = float(W) / float(w0);
  // The smaller factor makes the whole picture fit. A 640 by 480 movie on a 1280 by 720 screen has
  // factors 2 and 1.5 and takes 1.5, so it is 960 by 720 at x 160, with bars over x 0 to 159 and
  // 1120 to 1279.
  const float scale = by_height <= by_width ? by_height : by_width;
  const int w = int(float(w0) * scale), h = int(float(h0) * scale);
  const int x = (W - w) / 2, y = (H - h) / 2;
  screen_2d.draw_texture(int16_t(x), int16_t(y), FRAME_LAYER, video_player.texture,
                         Colour(255, 255, 255, 255), 0, 0, 1, 0, 0, int16_t(w0 - 1), int16_t(h0 - 1), 0,
                         int16_t(x + w - 1), int16_t(y + h - 1));
  if (x > 0) black(0, 0, x - 1, H - 1);
  if (y > 0) black(0, 0, W - 1, y - 1);
  if (x + w < W) black(x + w, 0, W - 1, H - 1);
  if (y + h < H) black(0, y + h, W - 1, H - 1);
}

void IntroInterface::draw(int) {
  if (!is_open) return;
  if (step == 2) {
    black_screen();
    if (!picture) return;
    const uint32_t shown = frame_clock.real_ms - step_time;
    // Opacity rises in proportion to the time shown: halfway through STILL_FADE_MS it is 127, and
    // from the end of the fade it stays at 255.
    const uint32_t alpha = shown >= STILL_FADE_MS ? 255u : shown * 255u / STILL_FADE_MS;
    screen_2d.draw_texture(STILL_X, STILL_Y, BAR_LAYER, picture, Colour(255, 255, 255, int(alpha)), 0, 1, 0);
    return;
  }
  if ((step != 1 && step != 3) || !video_player.is_open) return;
  uint32_t elapsed = 0;
  const uint32_t now = Misc::now_ms();
  // The clock starts at the first drawn frame, with elapsed 0, so time spent opening the movie is
  // not skipped over.
  if (movie_start_time == 0) {
    movie_start_time = now;
  } else {
    elapsed = now - movie_start_time;
  }
  last_answer = video_player.update(elapsed);
  // Drawn before next_step() closes the player, as ENDED_WITH_PICTURE still has a last picture to
  // show.
  draw_movie(last_answer);
  // A movie with nothing to show or play ends at once, as one that has ended.
  if (last_answer == VideoReader::NOT_OPEN || last_answer == VideoReader::ENDED ||
      last_answer == VideoReader::ENDED_WITH_PICTURE)
    next_step();
}

int IntroInterface::input() {
  if (!is_open) return 0;
  const bool key = mouse.event_key != 0 || mouse.event_scan != 0;
  const bool click = mouse.click_count(0) != 0 || mouse.click_count(1) != 0;
  const bool button = mouse.has_joystick_event_flag != 0;
  if (!key && !click && !button) return 1;
  video_player.close();
  movie_start_time = 0;
  // Skipping the logo movie skips the still picture too.
  if (step == 1) {
    step = 3;
  } else if (step < 4) {
    // The still goes on to the second movie and that one to 4; a step of 4 is left alone for
    // animate() to act on.
    step = static_cast<uint8_t>(step == 0 ? 1 : step + 1);
  }
  step_time = frame_clock.real_ms;
  return 1;
}

void IntroInterface::animate() {
  if (!is_open) return;
  if (step >= 4) {
    screen_imports.set_state(AppState::boot);
    return;
  }
  // `continue` runs the next step in the same call, so when the logo movie cannot be played the
  // still picture starts at once.
  for (;;) {
    switch (step) {
      case 0:
        step = 1;
        continue;
      case 1:
        if (video_player.is_open) return;
        open_movie(LOGO_MOVIE);
        if (video_player.is_open) return;  // one that cannot be played is skipped
        step_time = frame_clock.real_ms;
        step = 2;
        continue;
      case 2:
        if (frame_clock.real_ms - step_time <= STILL_MS) return;
        step = 3;
        continue;
      case 3:
        if (video_player.is_open) return;
        open_movie(INTRO_MOVIE);
        if (video_player.is_open) return;
        step = 4;
        return;
      default:
        return;
    }
  }
}
