// The intro screen of state 14: the maker's logo movie, a still picture for four seconds, the
// intro movie, then the boot state. Any key, click or controller button skips the current item.
#pragma once

#include <cstdint>

class IntroInterface {
 public:
  static constexpr const char* LOGO_MOVIE = "MOVIE\\VORTELL.WMV";
  static constexpr const char* INTRO_MOVIE = "MOVIE\\INTRO.WMV";
  static constexpr int32_t MOVIE_MUSIC_VOLUME = 77;
  static constexpr uint32_t STILL_MS = 4000;

  void build();
  void free();
  void open();
  void close();
  // Advances the playing movie on the real clock; a movie that ends moves on to the next step.
  void draw(int layer);
  int input();
  // Steps on and opens the movies; at the end asks for the boot state.
  void animate();

  uint8_t step = 0;  // 0 start, 1 logo movie, 2 still picture, 3 intro movie, 4 done
  bool is_open = false;
  uint32_t step_time = 0;
  // The answer of the movie's last update (for the tests).
  int last_answer = 0;

 private:
  void open_movie(const char* path);
  void unload_images();
};

extern IntroInterface intro_interface;
