// The intro screen of state 14: the maker's logo movie, a still picture for four seconds, the
// intro movie, then the boot state. Any key, click or controller button skips the current item.
#pragma once

#include <cstdint>

class Texture;

class IntroInterface {
 public:
  static constexpr const char* LOGO_MOVIE = "MOVIE\\VORTELL.WMV";
  static constexpr const char* INTRO_MOVIE = "MOVIE\\INTRO.WMV";
  static constexpr int32_t MOVIE_MUSIC_VOLUME = 77;
  static constexpr uint32_t STILL_MS = 4000;
  static constexpr uint32_t STILL_FADE_MS = 2000;
  static constexpr const char* STILL_PICTURE = "OLMAND";
  static constexpr int16_t STILL_X = 256, STILL_Y = 320;
  static constexpr int FRAME_LAYER = 10, BAR_LAYER = 1;

  void build();
  void free();
  void open();
  void close();
  // Advances the playing movie on the real clock and draws its picture fitted to the screen with
  // black bars, or the still picture fading in; a movie that ends moves on to the next step.
  void draw(int layer);
  int input();
  // Steps on and opens the movies; at the end asks for the boot state.
  void animate();

  void load_images();
  void unload_images();

  Texture* picture = nullptr;  // the still picture while held
  uint8_t step = 0;            // 0 start, 1 logo movie, 2 still picture, 3 intro movie, 4 done
  bool is_open = false;
  uint32_t step_time = 0;
  // The answer of the movie's last update (for the tests).
  int last_answer = 0;

 private:
  // Opens the movie of the current step when its file exists; a missing one gets one warning.
  void open_movie(const char* path);
  void draw_movie(int answer);
  void next_step();
};

extern IntroInterface intro_interface;
