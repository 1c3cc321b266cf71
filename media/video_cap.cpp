/*
 * Records frames through a Windows Media writer that is created for each recording and deleted at
 * its end. The runtime, the profile, the output path and the pixel format are checked in turn
 * before the writer exists, and the first failure warns and returns. Frames pass through one
 * buffer that belongs to the writer, so a caller must not keep that pointer once the recording has
 * ended.
 */
#include "media/video_cap.h"

#include <cstring>
#include <string>
#include <vector>

#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"
#include "platform/wmf/wm_writer.h"

namespace {

// The writer's input for a surface format code; false for a format that cannot be recorded.
bool input_for(int format_code, wmf::PixelInput* input, int32_t* bytes) {
  switch (format_code) {
    case 2:
      *input = wmf::PixelInput::rgb555;
      *bytes = 2;
      return true;
    case 3:
      *input = wmf::PixelInput::rgb565;
      *bytes = 2;
      return true;
    case 5:
      *input = wmf::PixelInput::rgb24;
      *bytes = 3;
      return true;
    case 7:
    case 11:
      *input = wmf::PixelInput::rgb32;
      *bytes = 4;
      return true;
    default:
      return false;
  }
}

// The whole profile file, or false when it cannot be read.
bool read_profile(std::string* text) {
  const os::Path path = os::Path::data(VideoCap::PROFILE_FILE);
  if (!path.ok() || !os::file_exists(path)) return false;
  File file;
  if (!file.open(path, 0)) return false;
  const int64_t size = file.size();
  // A profile over 1 MiB (1 << 20 bytes) is refused before memory is set aside for it.
  if (size < 0 || size > 1 << 20) return false;
  text->assign(size_t(size), '\0');
  return file.read(text->data(), text->size()) != 0;
}

}  // namespace

VideoCap::VideoCap() = default;

VideoCap::~VideoCap() {
  end();
}

void VideoCap::begin(const char* path, int format_code, int w, int h) {
  // A recording still running is finished first, even when the new one then fails to start.
  end();
  if (!wmf::writer_available()) {
    error_reporter.warn("Windows Media Format 9 Series Runtime not installed");
    return;
  }
  std::string text;
  wmf::VideoProfile profile;
  if (!read_profile(&text)) {
    error_reporter.warn("Error Loading %s", PROFILE_FILE);
    return;
  }
  if (!wmf::parse_profile(text, &profile)) {
    error_reporter.warn("Error Loading %s: %s", PROFILE_FILE, wmf::last_error().c_str());
    return;
  }
  const os::Path out = os::Path::data(path ? path : "");
  wmf::PixelInput input;
  int32_t bytes = 0;
  if (!out.ok()) {
    error_reporter.warn("Cannot record the video %s: %s", path ? path : "", out.last_error().c_str());
    return;
  }
  if (!input_for(format_code, &input, &bytes)) {
    error_reporter.warn("Cannot record the video %s: pixel format %d has no video input", path, format_code);
    return;
  }
  writer_ = new wmf::WmWriter;
  writer_->set_profile(profile);
  writer_->set_output_filename(out.c_str());
  bytes_per_pixel = bytes;
  width = w;
  height = h;
  video_input = 0;
  writer_->set_video_input(input, w, h);
  if (!writer_->begin_writing()) {
    // open is still 0 here, so end() would return at once; the writer has to be deleted on the
    // spot.
    error_reporter.warn("Cannot record the video %s: %s", path, writer_->last_error().c_str());
    delete writer_;
    writer_ = nullptr;
    video_input = -1;
    return;
  }
  frame_buffer = writer_->sample_buffer();
  open = 1;
}

void VideoCap::write_frame(const void* pixels, int time_ms) {
  if (!open || !writer_) return;
  // Null or the buffer itself means the frame is already in place. Other pixels must hold at least
  // sample_size() bytes.
  if (pixels && pixels != frame_buffer) std::memcpy(frame_buffer, pixels, writer_->sample_size());
  if (video_input < 0) return;
  // The writer takes 100 ns units, so 40 ms becomes 400000. Widening before the multiplication
  // keeps times above 214748 ms from overflowing 32 bits.
  writer_->write_sample(int64_t(time_ms) * 10000);
}

void VideoCap::end() {
  if (!open) return;
  writer_->end_writing();
  frame_buffer = nullptr;
  delete writer_;
  writer_ = nullptr;
  video_input = -1;
  open = 0;
}
