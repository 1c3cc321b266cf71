#include "screens/intro_interface.h"

#include "foundation/frame_clock.h"
#include "foundation/misc.h"
#include "game/config.h"
#include "media/mouse_key.h"
#include "media/music_player.h"
#include "media/sound_man.h"
#include "media/video_reader.h"
#include "screens/screen_imports.h"

IntroInterface intro_interface;

void IntroInterface::build() {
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
}

void IntroInterface::close() {
  if (video_player.is_open) {
    video_player.close();
    movie_start_time = 0;
  }
  is_open = false;
  unload_images();
}

void IntroInterface::unload_images() {
  music_player.set_volume(config.music_volume);
}

void IntroInterface::open_movie(const char* path) {
  video_player.open(path, sound_man.stream(1));
  music_player.set_volume(MOVIE_MUSIC_VOLUME);
}

void IntroInterface::draw(int) {
  if ((step != 1 && step != 3) || !video_player.is_open) return;
  uint32_t elapsed = 0;
  const uint32_t now = Misc::now_ms();
  if (movie_start_time == 0) {
    movie_start_time = now;
  } else {
    elapsed = now - movie_start_time;
  }
  last_answer = video_player.update(elapsed);
  // The picture is drawn letterboxed by the 2D renderer once it exists; the frame is black until then.
  // A movie with nothing to show or play ends at once.
  if (last_answer == VideoReader::NOT_OPEN || last_answer == VideoReader::ENDED ||
      last_answer == VideoReader::ENDED_WITH_PICTURE) {
    video_player.close();
    movie_start_time = 0;
    ++step;
    step_time = frame_clock.real_ms;
  }
}

int IntroInterface::input() {
  if (!is_open) return 0;
  const bool key = mouse.event_key != 0 || mouse.event_scan != 0;
  const bool click = mouse.click_count(0) != 0 || mouse.click_count(1) != 0;
  const bool button = mouse.has_joystick_event_flag != 0;
  if (!key && !click && !button) return 1;
  video_player.close();
  movie_start_time = 0;
  if (step == 1) {
    step = 3;
  } else if (step < 4) {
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
  for (;;) {
    switch (step) {
      case 0:
        step = 1;
        continue;
      case 1:
        if (video_player.is_open) return;
        if (Misc::file_exists(LOGO_MOVIE)) open_movie(LOGO_MOVIE);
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
        if (Misc::file_exists(INTRO_MOVIE)) open_movie(INTRO_MOVIE);
        if (video_player.is_open) return;
        step = 4;
        return;
      default:
        return;
    }
  }
}
