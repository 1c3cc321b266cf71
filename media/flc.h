// A FLIC animation with its own frame buffer and palette (from `mem`): open a file or an image in
// memory, decode frame after frame, copy rectangles out of the frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/tf_animation.h"

class Flc {
 public:
  Flc();
  ~Flc();
  Flc(const Flc&) = delete;
  Flc& operator=(const Flc&) = delete;

  // Answer 1 when open, 0 when the decoder refused the data (its text went to the error callback).
  int open_file(const char* path);
  int open_memory(const void* image, size_t size, const char* name = "memory image");
  int width() const { return info.width; }
  int height() const { return info.height; }
  void destroy();
  // 1 when the next frame was decoded.
  int decode_frame();
  int rewind();
  // Copies the frame's rectangle of rows min(y1, y2)..max(y1, y2) and columns min(x1, x2)..max(x1,
  // x2), all inclusive, row after row into dst without gaps. A rectangle that does not lie inside
  // the frame copies nothing and answers 0.
  int copy_rect(uint8_t* dst, int x1, int y1, int x2, int y2) const;
  static void set_error_callback(TFAnimation::ErrorCallback fn);

  TFAnimation* animation = nullptr;  // cleared by the decoder when it frees the animation
  uint8_t* frame_buffer = nullptr;   // width x height colour indexes
  uint8_t* palette = nullptr;        // 256 x (r, g, b), 0..63
  FlcInfo info;
  int32_t open = 0;

 private:
  int take(TFAnimation* anim);
};
