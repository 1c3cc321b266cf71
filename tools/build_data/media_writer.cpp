// Writer of the sample movies "MOVIE\*.WMV" and music tracks "MUSIC\*.WMA", encoded by the Windows
// Media writer stand-in (FFmpeg's WMV and WMA encoders, bit-exact).
//
// sample/media/MEDIA.txt, one clip per line ('#' starts a comment):
//   movie  DATA-PATH  WIDTH HEIGHT FPS FRAMES TONE-HZ
//   music  DATA-PATH  RATE CHANNELS MS NOTE-HZ...
#include "tools/build_data/media_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "platform/wmf/asf_encoder.h"
#include "tools/build_data/builder.h"

namespace build_data {

// Depends on its arguments alone, so a frame can be drawn in any order and comes out the same. The
// caller provides width * height * 3 bytes.
void movie_picture(int frame, int width, int height, uint8_t* rgb) {
  const int square = height / 4;
  // The square moves 8 pixels a frame and starts over before leaving the picture. At 320x240 it is
  // 60 wide and wraps at 260, so frame 33 puts it at 4. The lower bound of 1 avoids a remainder by
  // zero or a negative number in pictures narrower than the square.
  const int sx = (frame * 8) % std::max(1, width - square);
  const int sy = height / 2 - square / 2;
  const int bar = std::min(width, (frame + 1) * 6);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = rgb + (static_cast<size_t>(y) * width + x) * 3;
      // Multiplying before dividing keeps the integer gradient smooth, and the factors keep each
      // channel within a byte: red runs from 40 to just under 200.
      p[0] = static_cast<uint8_t>(40 + 160 * x / width);
      p[1] = static_cast<uint8_t>(30 + 120 * y / height);
      p[2] = static_cast<uint8_t>(150 - 100 * x / width);
      if (x >= sx && x < sx + square && y >= sy && y < sy + square) p[0] = p[1] = p[2] = 235;
      // Drawn last, so the bar covers gradient and square alike. It is a twelfth of the height: 20
      // rows of 240, 1 row of 16.
      if (y >= height - height / 12 && x < bar) p[0] = 220, p[1] = 200, p[2] = 40;
    }
  }
}

std::vector<int16_t> music_samples(const std::vector<double>& notes, int rate, int channels, int ms) {
  // The product is taken in 64 bits because 48000 Hz times 60000 ms is 2.88 billion, more than an
  // int holds.
  const int n = static_cast<int>(int64_t{rate} * ms / 1000);
  const int note_len = rate / 2;
  std::vector<int16_t> out(static_cast<size_t>(n) * channels);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The notes repeat from the start when the track outlasts them, which also means the list must
    // not be empty.
    const double note = notes[static_cast<size_t>(i / note_len) % notes.size()];
    const double in_note = static_cast<double>(i % note_len) / rate;
    // Each note rises from zero over 50 ms while decaying to about a fifth by its end. The zero
    // start hides the jump in the waveform where the pitch changes.
    const double env = std::min(1.0, in_note * 20) * std::exp(-in_note * 3);
    // The drone sounds at half the first note's frequency, 110 Hz under a 220 Hz note. The two
    // parts peak at 0.6 together, at most 18000 after scaling, which fits 16 bits.
    double v = 0.45 * env * std::sin(2 * M_PI * note * t) + 0.15 * std::sin(2 * M_PI * notes[0] / 2 * t);
    // Fades the first and last fiftieth of a second, 441 samples at 22050 Hz, so the track starts
    // and ends on silence without a click. The integer division needs a rate of at least 50.
    const double fade =
        std::min(1.0, std::min(static_cast<double>(i), static_cast<double>(n - 1 - i)) / (rate / 50));
    v *= fade;
    for (int c = 0; c < channels; ++c) {
      // In stereo the right channel plays at 0.8 of the left, so the two channels can be told
      // apart.
      const double pan = channels == 2 ? (c == 0 ? 1.0 : 0.8) : 1.0;
      out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lround(v * pan * 30000));
    }
  }
  return out;
}

std::vector<int16_t> movie_samples(double freq, int rate, int channels, int ms) {
  const int n = static_cast<int>(int64_t{rate} * ms / 1000);
  std::vector<int16_t> out(static_cast<size_t>(n) * channels);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The volume swings between 0.2 and 1.0 and never reaches silence within a pulse.
    const double env = 0.6 + 0.4 * std::sin(2 * M_PI * 2 * t);
    const double fade =
        std::min(1.0, std::min(static_cast<double>(i), static_cast<double>(n - 1 - i)) / (rate / 50));
    const int16_t v =
        static_cast<int16_t>(std::lround(0.5 * env * fade * std::sin(2 * M_PI * freq * t) * 30000));
    for (int c = 0; c < channels; ++c) out[static_cast<size_t>(i) * channels + c] = v;
  }
  return out;
}

namespace {

// The encoder writes to a path, so the clip takes a detour through a temporary file. The process
// id keeps parallel runs apart; calls within one run reuse the name, so they must not overlap.
Bytes encode(const wmf::Clip& clip, const std::string& what) {
  const std::filesystem::path tmp =
      std::filesystem::temp_directory_path() / ("tess_media_" + std::to_string(::getpid()) + ".asf");
  std::string error;
  if (!wmf::write_asf(tmp.string(), clip, &error)) {
    std::filesystem::remove(tmp);
    throw BuildError(what + ": " + error);
  }
  std::string bytes = read_whole_file(tmp);
  std::filesystem::remove(tmp);
  return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

void step_media(Builder& b) {
  const std::string source = "media/MEDIA.txt";
  // Without the clip list the step ends here, and the seeds at the bottom are not made either.
  if (!b.source_exists(source)) return;
  std::istringstream in(b.read_source(source));
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty() || w[0][0] == '#') continue;
    const std::string where = source + ":" + std::to_string(line_no);
    wmf::Clip clip;
    // A missing word makes at() throw and a word that is no number makes stoi or stod throw, both
    // as kinds of std::logic_error, so one handler turns them into a message with the line number.
    try {
      if (w.at(0) == "movie") {
        clip.width = std::stoi(w.at(2));
        clip.height = std::stoi(w.at(3));
        clip.frames_per_second = std::stoi(w.at(4));
        clip.frame_count = std::stoi(w.at(5));
        const double tone = std::stod(w.at(6));
        if (clip.width < 16 || clip.width > 1024 || clip.height < 16 || clip.height > 768 || clip.width % 2 ||
            clip.height % 2 || clip.frames_per_second < 1 || clip.frames_per_second > 60 ||
            clip.frame_count < 1 || clip.frame_count > 900)
          throw BuildError(where + ": movie size, rate or length out of range");
        // The sizes are copied into the callback, so it holds no reference to the clip that stores
        // it.
        const int w0 = clip.width, h0 = clip.height;
        clip.draw = [w0, h0](int frame, uint8_t* rgb) { movie_picture(frame, w0, h0, rgb); };
        clip.sample_rate = 22050;
        clip.channels = 1;
        // The sound length follows from the picture: 30 frames at 15 a second give 2000 ms.
        clip.pcm = movie_samples(tone, clip.sample_rate, 1, clip.frame_count * 1000 / clip.frames_per_second);
      } else if (w.at(0) == "music") {
        clip.sample_rate = std::stoi(w.at(2));
        clip.channels = std::stoi(w.at(3));
        const int ms = std::stoi(w.at(4));
        std::vector<double> notes;
        for (size_t i = 5; i < w.size(); ++i) notes.push_back(std::stod(w[i]));
        if (notes.empty() || clip.channels < 1 || clip.channels > 2 || ms < 100 || ms > 60000 ||
            clip.sample_rate < 8000 || clip.sample_rate > 48000)
          throw BuildError(where + ": music rate, channels, length or notes out of range");
        clip.pcm = music_samples(notes, clip.sample_rate, clip.channels, ms);
      } else {
        throw BuildError(where + ": unknown kind \"" + w[0] + "\"");
      }
    } catch (const std::logic_error&) {
      throw BuildError(where +
                       ": expected movie PATH W H FPS FRAMES TONE or music PATH RATE CHANNELS MS NOTES...");
    }
    Bytes file = encode(clip, where);
    // The path in w[1] is sure to exist here, because both kinds have already read w.at(2).
    b.write(w[1], file);
  }
  // Fuzz seeds of the movie and music reader: two small pictures with sound, and a short tune.
  wmf::Clip movie;
  movie.width = movie.height = 16;
  movie.frame_count = 2;
  movie.draw = [](int frame, uint8_t* rgb) { movie_picture(frame, 16, 16, rgb); };
  movie.channels = 1;
  movie.pcm = movie_samples(440, movie.sample_rate, 1, 133);
  b.seed("wm_reader", "tiny.wmv", encode(movie, "the movie seed"));
  wmf::Clip music;
  music.channels = 2;
  // At 100 ms only the first note is heard, since each one lasts half a second.
  music.pcm = music_samples({220, 330}, music.sample_rate, 2, 100);
  b.seed("wm_reader", "tiny.wma", encode(music, "the music seed"));
}

}  // namespace build_data
