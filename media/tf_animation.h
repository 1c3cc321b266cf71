// The FLIC decoder: Autodesk FLI/FLC animations of 8-bit frames, read from a file the decoder
// opens, a file the caller opened, or an image in memory, decoded frame after frame into a frame
// buffer (one colour index a pixel, rows from the top) and a 256-entry palette (r, g, b, 0..63).
//
// File layout (little-endian): a 128-byte header (u16 frame count at 6, width at 8, height at 10,
// depth at 12, which must be 8), then chunks: u32 size (whole chunk), u16 type. A chunk of type
// 0xF1FA is a frame (u16 sub-chunk count at 6, sub-chunks from byte 16, each u32 size, u16 type,
// data from byte 6); a chunk of another type is passed and still counts as a frame.
//
// Every failure answers 0 or null and hands a text to the program-wide error callback; the text
// starts with the decoder's own message and, for bad data, goes on with the file's name and what
// does not fit. Every size read from the data is checked against the data and the frame.
#pragma once

#include <cstddef>
#include <cstdint>

class File;

struct FlcInfo {
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t frames = 0;
  uint16_t frame = 0;
  uint8_t* frame_buffer = nullptr;
  uint8_t* palette = nullptr;
  uint8_t loop = 0;
};

struct TFAnimation {
  using ErrorCallback = void (*)(const char* text);
  using PaletteCallback = void (*)(const uint8_t* palette);

  static constexpr uint16_t FRAME_CHUNK = 0xF1FA;
  static constexpr uint32_t HEADER_SIZE = 128;
  static constexpr uint32_t PALETTE_SIZE = 768;
  // Frames of more pixels are refused: no FLIC player shows a bigger one.
  static constexpr uint32_t MAX_PIXELS = 4096 * 4096;

  enum Source : uint16_t { SOURCE_OWN_FILE = 0, SOURCE_CALLER_FILE = 1, SOURCE_MEMORY = 2 };

  uint16_t source;
  File* file;
  int64_t start;  // file position of the header
  const uint8_t* memory;
  size_t memory_pos;
  uint16_t width, height, frames;
  uint16_t frame;  // chunks consumed since the start
  uint8_t user_buffers;
  uint8_t* frame_buffer;
  uint8_t* palette;
  TFAnimation* prev;
  TFAnimation* next;
  uint8_t loop;
  PaletteCallback palette_callback;
  // Where the data ends: the image size, or the file size when the animation was opened.
  size_t memory_size;
  int64_t file_pos;
  int64_t file_size;
  // The name shown in error texts.
  char name[261];
  // A pointer that is cleared when the animation is freed (the Flc object that holds it).
  TFAnimation** holder;

  static void free(TFAnimation* anim);
  static void info(const TFAnimation* anim, FlcInfo* out);
  static void set_loop(TFAnimation* anim, uint8_t flag);
  static void set_palette_callback(TFAnimation* anim, PaletteCallback fn);
  // Frees the decoder's own buffers and takes the caller's (width x height and 768 bytes).
  static void set_user_buffers(TFAnimation* anim, uint8_t* frame_buffer, uint8_t* palette);
  static void rewind(TFAnimation* anim);
  static void set_error_callback(ErrorCallback fn);
  static ErrorCallback error_callback();
};

// Opens the data file `path`; the decoder closes it when the animation is freed.
TFAnimation* TFAnimation_NewFile(const char* path);
// Reads from a file the caller opened, from its current position; the file stays open.
TFAnimation* TFAnimation_NewHandle(File* file);
// Reads from `size` bytes at `image`, which must outlive the animation; `name` is shown in texts.
TFAnimation* TFAnimation_NewMem(const void* image, size_t size, const char* name = "memory image");
// Frees every open animation.
int TFAnimation_DeleteAll();
// Allocates the decoder's own buffers where none are present (caller buffers are forgotten).
int TFBuffers_Alloc(TFAnimation* anim);
// Frees the decoder's own buffers; refused while the caller's are in use.
int TFBuffers_Free(TFAnimation* anim);
// Decodes the next frame; past the last one it starts again when looping, else fails.
int TFFrame_Decode(TFAnimation* anim);
// Decodes until `n` chunks are consumed, starting again from the first when `n` lies behind.
int TFFrame_Seek(TFAnimation* anim, int n);
