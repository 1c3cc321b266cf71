// Writer of the sample movies (WMV) and music tracks (WMA), generated from sample/media/MEDIA.txt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace build_data {

// Picture n of a generated movie: a colour gradient with a white square moving across it and a
// bar that grows with the frame number. RGB, 3 bytes per pixel, rows from the top.
void movie_picture(int frame, int width, int height, uint8_t* rgb);

// A generated music track: the notes (Hz) played in turn, half a second each with a soft attack,
// over a quiet drone of the first note; interleaved 16-bit samples.
std::vector<int16_t> music_samples(const std::vector<double>& notes, int rate, int channels, int ms);

// A movie's sound: a tone of `freq` Hz that pulses twice a second.
std::vector<int16_t> movie_samples(double freq, int rate, int channels, int ms);

}  // namespace build_data
