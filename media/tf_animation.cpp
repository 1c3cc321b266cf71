/*
 * Opens 8-bit palette animations from a path, a caller's file or memory and decodes them one chunk
 * at a time into a frame buffer and a palette. An opened animation is kept in a global list until
 * it is freed. Buffers must be allocated or supplied before TFFrame_Decode() is called; it reads
 * the next chunk, moves the position on and passes the sub-chunks to the decoder for their type.
 * Delta sub-chunks change just part of the picture, so frames have to be decoded in order, and
 * TFFrame_Seek() goes back by replaying from the start. Failures are returned to the caller and
 * described through one shared error callback.
 */
#include "media/tf_animation.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/file.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

namespace {

// Head of a doubly linked list of opened animations. Records join it once their header has been
// accepted, so a failed open can simply delete its record.
TFAnimation* animation_list = nullptr;
TFAnimation::ErrorCallback error_fn = nullptr;

void report(const char* text) {
  if (error_fn) error_fn(text);
}

// The decoder's message followed by a line that names the data and says what is wrong.
void report_detail(const char* message, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Joins the message, the data's name and the detail into one report; text that exceeds the two
// buffers is cut off.
void report_detail(const char* message, const char* name, const char* format, ...) {
  char detail[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof detail, format, args);
  va_end(args);
  char text[1024];
  std::snprintf(text, sizeof text, "%s%s: %s\n", message, name, detail);
  report(text);
}

void set_name(TFAnimation* anim, const char* name) {
  std::snprintf(anim->name, sizeof anim->name, "%s", name ? name : "");
}

TFAnimation* new_record() {
  auto* anim = new (std::nothrow) TFAnimation{};
  return anim;
}

void link_at_head(TFAnimation* anim) {
  anim->prev = nullptr;
  anim->next = animation_list;
  if (animation_list) animation_list->prev = anim;
  animation_list = anim;
}

// Clears both links afterwards, and moves the list head on when the record was the first.
void unlink(TFAnimation* anim) {
  if (anim->prev) anim->prev->next = anim->next;
  if (anim->next) anim->next->prev = anim->prev;
  if (animation_list == anim) animation_list = anim->next;
  anim->prev = anim->next = nullptr;
}

void free_own_buffers(TFAnimation* anim) {
  // Buffers supplied by the caller stay the caller's. The others come from calloc, hence
  // std::free.
  if (anim->user_buffers) return;
  std::free(anim->frame_buffer);
  std::free(anim->palette);
  anim->frame_buffer = nullptr;
  anim->palette = nullptr;
}

// Checks the 128-byte header and takes its sizes; `message` is the caller's format-error text.
bool take_header(TFAnimation* anim, const uint8_t* header, const char* message) {
  bytes::Reader r(header, TFAnimation::HEADER_SIZE);
  // The frame count, width, height and depth are four 16-bit values in a row from byte 6.
  r.seek(6);
  const uint16_t frames = r.u16(), width = r.u16(), height = r.u16(), depth = r.u16();
  if (depth != 8) {
    report_detail(message, anim->name, "the frames are %u bits deep; only 8-bit frames are read", depth);
    return false;
  }
  // The product is formed in 32 bits, where even 65535 x 65535 = 4294836225 fits, so the limit is
  // compared with the true pixel count.
  if (width == 0 || height == 0 || uint32_t(width) * height > TFAnimation::MAX_PIXELS) {
    report_detail(message, anim->name, "a frame of %u x %u pixels", width, height);
    return false;
  }
  anim->frames = frames;
  anim->width = width;
  anim->height = height;
  return true;
}

// --- Sub-chunk decoding. Each answers false with the reason in `why`.

struct FrameTarget {
  uint8_t* pixels;
  int32_t width;
  int32_t height;
  // The span of n bytes at (x, y), or null when it does not lie inside the frame.
  uint8_t* span(int32_t x, int32_t y, int32_t n) const {
    // With a width of 320, 20 bytes at x 300 fit and 21 do not. A span of zero bytes at x 320 is
    // accepted, which lets an empty packet end a full line.
    if (y < 0 || y >= height || x < 0 || n < 0 || x + n > width) return nullptr;
    return pixels + intptr_t(y) * width + x;
  }
};

const char* const OUTSIDE = "writes outside the frame";
const char* const SHORT = "runs past its data";

// Each packet skips some entries and then sets a run of them. After skipping 10 and setting 5,
// entries 10 to 14 are written and the next skip counts from 15.
bool decode_colour(TFAnimation* anim, bytes::Reader& r, bool stored_divided, const char** why) {
  const uint16_t packets = r.u16();
  int32_t index = 0;
  for (uint32_t p = 0; p < packets; ++p) {
    index += r.u8();
    int32_t count = r.u8();
    // The count is one byte, so a full palette of 256 entries is written as 0.
    if (count == 0) count = 256;
    if (!r.ok()) return *why = SHORT, false;
    if (index + count > 256) return *why = "sets colours past entry 255", false;
    const uint8_t* rgb = r.span(size_t(count) * 3);
    if (!rgb) return *why = SHORT, false;
    // The 256-level form is shifted down to the 64-level range, 255 becoming 63, so the palette
    // holds one range whichever sub-chunk set it.
    for (int32_t i = 0; i < count * 3; ++i)
      anim->palette[index * 3 + i] = stored_divided ? uint8_t(rgb[i] >> 2) : rgb[i];
    index += count;
  }
  // Runs after the last packet, so the callback sees the finished palette; a sub-chunk that fails
  // does not reach it.
  if (anim->palette_callback) anim->palette_callback(anim->palette);
  return true;
}

// Works in pairs of bytes, and pixels that no packet covers keep their value from the frame
// before.
bool decode_word_delta(const FrameTarget& t, bytes::Reader& r, const char** why) {
  const uint16_t lines = r.u16();
  int32_t y = 0;
  for (uint32_t line = 0; line < lines; ++line) {
    int32_t word = r.i16();
    // A negative word moves down by its magnitude: -3 skips three lines. The first word that is
    // not negative is the line's packet count. Testing r.ok() ends the loop when the data runs
    // out.
    while (word < 0 && r.ok()) {
      y -= word;
      word = r.i16();
    }
    if (!r.ok()) return *why = SHORT, false;
    int32_t x = 0;
    for (int32_t p = 0; p < word; ++p) {
      x += r.u8();
      const int32_t count = r.i8();
      if (!r.ok()) return *why = SHORT, false;
      // A count of 3 copies six bytes from the data, while -3 repeats one pair three times. Either
      // way x moves on by six.
      if (count >= 0) {
        uint8_t* out = t.span(x, y, count * 2);
        if (!out) return *why = OUTSIDE, false;
        if (!r.bytes(out, size_t(count) * 2)) return *why = SHORT, false;
        x += count * 2;
      } else {
        const uint8_t* pair = r.span(2);
        if (!pair) return *why = SHORT, false;
        uint8_t* out = t.span(x, y, -count * 2);
        if (!out) return *why = OUTSIDE, false;
        for (int32_t i = 0; i < -count; ++i) {
          out[i * 2] = pair[0];
          out[i * 2 + 1] = pair[1];
        }
        x -= count * 2;
      }
    }
    ++y;
  }
  return true;
}

// Starts at a given line and changes a run of consecutive lines, leaving the rest of the picture
// as it was.
bool decode_byte_delta(const FrameTarget& t, bytes::Reader& r, const char** why) {
  int32_t y = r.u16();
  const uint16_t lines = r.u16();
  if (!r.ok()) return *why = SHORT, false;
  for (uint32_t line = 0; line < lines; ++line, ++y) {
    const uint8_t packets = r.u8();
    int32_t x = 0;
    for (uint32_t p = 0; p < packets; ++p) {
      x += r.u8();
      const int32_t count = r.i8();
      if (!r.ok()) return *why = SHORT, false;
      // A positive count copies that many bytes and a negative one repeats a single value.
      // decode_byte_run() reads the sign the other way round.
      if (count >= 0) {
        uint8_t* out = t.span(x, y, count);
        if (!out) return *why = OUTSIDE, false;
        if (!r.bytes(out, size_t(count))) return *why = SHORT, false;
        x += count;
      } else {
        const uint8_t value = r.u8();
        if (!r.ok()) return *why = SHORT, false;
        uint8_t* out = t.span(x, y, -count);
        if (!out) return *why = OUTSIDE, false;
        std::memset(out, value, size_t(-count));
        x -= count;
      }
    }
    // Also catches a packet count that could not be read, which the inner loop might not notice.
    if (!r.ok()) return *why = SHORT, false;
  }
  return true;
}

// Goes through the lines of the frame from top to bottom, so it needs no line numbers in the data.
bool decode_byte_run(const FrameTarget& t, bytes::Reader& r, const char** why) {
  for (int32_t y = 0; y < t.height; ++y) {
    const uint8_t packets = r.u8();
    int32_t x = 0;
    for (uint32_t p = 0; p < packets; ++p) {
      const int32_t count = r.i8();
      if (!r.ok()) return *why = SHORT, false;
      // Here a negative count copies: -3 takes three bytes from the data, while 5 followed by the
      // value 7 writes five pixels of 7.
      if (count < 0) {
        uint8_t* out = t.span(x, y, -count);
        if (!out) return *why = OUTSIDE, false;
        if (!r.bytes(out, size_t(-count))) return *why = SHORT, false;
        x -= count;
      } else {
        const uint8_t value = r.u8();
        if (!r.ok()) return *why = SHORT, false;
        uint8_t* out = t.span(x, y, count);
        if (!out) return *why = OUTSIDE, false;
        std::memset(out, value, size_t(count));
        x += count;
      }
    }
    if (!r.ok()) return *why = SHORT, false;
  }
  return true;
}

// Used for error messages. The types without a name here have no way to fail in
// decode_sub_chunk().
const char* sub_chunk_name(uint16_t type) {
  switch (type) {
    case 4:
      return "256-level colour";
    case 11:
      return "64-level colour";
    case 7:
      return "word delta";
    case 12:
      return "byte delta";
    case 15:
      return "byte run";
    case 16:
      return "copy";
    default:
      return "unknown";
  }
}

bool decode_sub_chunk(TFAnimation* anim, uint16_t type, const uint8_t* data, size_t size, const char** why) {
  bytes::Reader r(data, size);
  const FrameTarget target{anim->frame_buffer, anim->width, anim->height};
  const size_t frame_bytes = size_t(anim->width) * anim->height;
  switch (type) {
    case 4:
      return decode_colour(anim, r, true, why);
    case 11:
      return decode_colour(anim, r, false, why);
    case 7:
      return decode_word_delta(target, r, why);
    case 12:
      return decode_byte_delta(target, r, why);
    case 13:
      // Clears the picture to colour index 0 and reads nothing from the sub-chunk.
      std::memset(anim->frame_buffer, 0, frame_bytes);
      return true;
    case 15:
      return decode_byte_run(target, r, why);
    case 16:
      if (!r.bytes(anim->frame_buffer, frame_bytes)) return *why = SHORT, false;
      return true;
    // An unknown type counts as decoded, and the caller steps over it by its stated size.
    default:
      return true;
  }
}

const char* const DECODE_FORMAT_ERROR = "Animation format error in TFFrame_Decode()\n";

// Decodes the sub-chunks of one frame chunk of `size` bytes.
bool decode_frame_chunk(TFAnimation* anim, const uint8_t* chunk, uint32_t size, uint32_t frame_no) {
  if (size < 16) {
    report_detail(DECODE_FORMAT_ERROR, anim->name,
                  "frame %u: a frame chunk of %u bytes has no room for its header", frame_no, size);
    return false;
  }
  const uint16_t count = bytes::get_u16(chunk + 6);
  // The sub-chunks follow a 16-byte chunk header whose bytes 6 and 7 hold their number.
  uint32_t pos = 16;
  for (uint32_t i = 0; i < count; ++i) {
    // `pos` never exceeds `size`, because each sub-chunk was checked to fit before it was added,
    // so the unsigned difference cannot wrap.
    if (size - pos < 6) {
      report_detail(DECODE_FORMAT_ERROR, anim->name,
                    "frame %u: sub-chunk %u of %u lies past the end of its %u-byte chunk", frame_no, i + 1,
                    count, size);
      return false;
    }
    const uint32_t sub_size = bytes::get_u32(chunk + pos);
    const uint16_t type = bytes::get_u16(chunk + pos + 4);
    // The size includes the sub-chunk's own 6-byte header, and this minimum also guarantees that
    // the loop moves forward. At position 90 of a 100-byte chunk, a stated size of 12 is refused
    // because 10 bytes remain.
    if (sub_size < 6 || sub_size > size - pos) {
      report_detail(DECODE_FORMAT_ERROR, anim->name,
                    "frame %u: sub-chunk %u says %u bytes, its chunk holds %u from there", frame_no, i + 1,
                    sub_size, size - pos);
      return false;
    }
    const char* why = nullptr;
    if (!decode_sub_chunk(anim, type, chunk + pos + 6, sub_size - 6, &why)) {
      report_detail(DECODE_FORMAT_ERROR, anim->name, "frame %u: the %s sub-chunk %s", frame_no,
                    sub_chunk_name(type), why);
      return false;
    }
    pos += sub_size;
  }
  return true;
}

// Answers 0 if the position lies beyond the end, where a plain subtraction would wrap to a huge
// size.
size_t data_left(const TFAnimation* anim) {
  if (anim->source == TFAnimation::SOURCE_MEMORY)
    return anim->memory_pos <= anim->memory_size ? anim->memory_size - anim->memory_pos : 0;
  return anim->file_pos <= anim->file_size ? size_t(anim->file_size - anim->file_pos) : 0;
}

// Seeks before each read, so it does not matter where the file was left in between. This counts
// most for a caller's file, which others may be moving.
bool read_file_at(TFAnimation* anim, int64_t pos, void* out, size_t n) {
  return anim->file && anim->file->seek(pos, 0) == pos && anim->file->read(out, n);
}

}  // namespace

// --- Opening and freeing.

TFAnimation* TFAnimation_NewFile(const char* path) {
  TFAnimation* anim = new_record();
  if (!anim) {
    report("Memory allocation error in TFAnimation_NewFile()\n");
    return nullptr;
  }
  set_name(anim, path);
  anim->file = new (std::nothrow) File;
  if (!anim->file) {
    delete anim;
    report("Memory allocation error in TFAnimation_NewFile()\n");
    return nullptr;
  }
  const os::Path file_path = os::Path::data(path ? path : "");
  // Opening a file that is not there would be fatal: it is tested first.
  if (!file_path.ok() || !os::file_exists(file_path) || !anim->file->open(file_path, 0)) {
    report_detail("Error opening file in TFAnimation_NewFile()\n", anim->name, "the file cannot be opened");
    delete anim->file;
    delete anim;
    return nullptr;
  }
  anim->file_size = anim->file->size();
  uint8_t header[TFAnimation::HEADER_SIZE];
  if (anim->file_size < TFAnimation::HEADER_SIZE || !read_file_at(anim, 0, header, sizeof header)) {
    report_detail("Error reading file in TFAnimation_NewFile()\n", anim->name,
                  "the file is shorter than the 128-byte header");
  } else if (take_header(anim, header, "Animation format error in TFAnimation_NewFile()\n")) {
    anim->source = TFAnimation::SOURCE_OWN_FILE;
    anim->start = 0;
    anim->file_pos = TFAnimation::HEADER_SIZE;
    link_at_head(anim);
    return anim;
  }
  // Reached when the header could not be read or was refused. The record is not in the list yet,
  // so it is taken apart directly instead of through TFAnimation::free().
  anim->file->close();
  delete anim->file;
  delete anim;
  return nullptr;
}

// The animation may begin in the middle of a larger file: the current position becomes its start.
// The file stays the caller's, is not closed here, and must remain open while frames are decoded.
TFAnimation* TFAnimation_NewHandle(File* file) {
  TFAnimation* anim = new_record();
  if (!anim) {
    report("Memory allocation error in TFAnimation_NewHandle()\n");
    return nullptr;
  }
  set_name(anim, file ? file->name : "");
  anim->file = file;
  // A null or closed file gives -1, which the test below treats like a missing header.
  const int64_t start = file && file->is_open() ? file->tell() : -1;
  anim->file_size = start >= 0 ? file->size() : 0;
  uint8_t header[TFAnimation::HEADER_SIZE];
  if (start < 0 || anim->file_size - start < int64_t(TFAnimation::HEADER_SIZE) ||
      !read_file_at(anim, start, header, sizeof header)) {
    report_detail("Error reading file in TFAnimation_NewHandle()\n", anim->name,
                  "no 128-byte header at the file position");
  } else if (take_header(anim, header, "Animation format error in TFAnimation_NewHandle()\n")) {
    anim->source = TFAnimation::SOURCE_CALLER_FILE;
    anim->start = start;
    anim->file_pos = start + TFAnimation::HEADER_SIZE;
    link_at_head(anim);
    return anim;
  }
  delete anim;
  return nullptr;
}

// The image is not copied, so it must stay in place and unchanged until the animation is freed.
TFAnimation* TFAnimation_NewMem(const void* image, size_t size, const char* name) {
  TFAnimation* anim = new_record();
  if (!anim) {
    report("Memory allocation error in TFAnimation_NewMem()\n");
    return nullptr;
  }
  set_name(anim, name);
  const char* const message = "Animation format error in TFAnimation_NewMem()\n";
  if (!image || size < TFAnimation::HEADER_SIZE) {
    report_detail(message, anim->name, "%zu bytes hold no 128-byte header", image ? size : size_t(0));
  } else if (take_header(anim, static_cast<const uint8_t*>(image), message)) {
    anim->source = TFAnimation::SOURCE_MEMORY;
    anim->memory = static_cast<const uint8_t*>(image);
    anim->memory_size = size;
    anim->memory_pos = TFAnimation::HEADER_SIZE;
    link_at_head(anim);
    return anim;
  }
  delete anim;
  return nullptr;
}

void TFAnimation::free(TFAnimation* anim) {
  if (!anim) return;
  unlink(anim);
  free_own_buffers(anim);
  // A file given to TFAnimation_NewHandle() is left open for its owner.
  if (anim->source == SOURCE_OWN_FILE && anim->file) {
    anim->file->close();
    delete anim->file;
  }
  // Clears the pointer that `holder` refers to, so its owner does not keep the address of a
  // deleted record.
  if (anim->holder) *anim->holder = nullptr;
  delete anim;
}

// Freeing takes the head out of the list, so the loop ends when the list is empty. Pointers to
// these animations are no longer valid afterwards.
int TFAnimation_DeleteAll() {
  while (animation_list) TFAnimation::free(animation_list);
  return 1;
}

void TFAnimation::info(const TFAnimation* anim, FlcInfo* out) {
  out->width = anim->width;
  out->height = anim->height;
  out->frames = anim->frames;
  out->frame = anim->frame;
  out->frame_buffer = anim->frame_buffer;
  out->palette = anim->palette;
  out->loop = anim->loop;
}

void TFAnimation::set_loop(TFAnimation* anim, uint8_t flag) {
  anim->loop = flag;
}

void TFAnimation::set_palette_callback(TFAnimation* anim, PaletteCallback fn) {
  anim->palette_callback = fn;
}

// Buffers allocated here earlier are released first. The frame buffer must hold width x height
// bytes and the palette 256 x 3 = 768, and both must outlive their use because the animation does
// not own them.
void TFAnimation::set_user_buffers(TFAnimation* anim, uint8_t* frame_buffer, uint8_t* palette) {
  free_own_buffers(anim);
  anim->frame_buffer = frame_buffer;
  anim->palette = palette;
  anim->user_buffers = 1;
}

void TFAnimation::set_error_callback(ErrorCallback fn) {
  error_fn = fn;
}

TFAnimation::ErrorCallback TFAnimation::error_callback() {
  return error_fn;
}

int TFBuffers_Alloc(TFAnimation* anim) {
  // Returns from supplied to own buffers: the pointers are dropped without being freed, since the
  // caller owns what they refer to.
  if (anim->user_buffers) {
    anim->frame_buffer = nullptr;
    anim->palette = nullptr;
    anim->user_buffers = 0;
  }
  // An existing own buffer is kept along with its picture, so a second call does no harm. New
  // buffers start as zeros, which gives the first delta a defined picture to work on.
  if (!anim->frame_buffer)
    anim->frame_buffer = static_cast<uint8_t*>(std::calloc(size_t(anim->width) * anim->height, 1));
  if (!anim->palette) anim->palette = static_cast<uint8_t*>(std::calloc(TFAnimation::PALETTE_SIZE, 1));
  if (!anim->frame_buffer || !anim->palette) {
    // If one allocation fails, the other buffer goes too, so the animation does not end up with
    // half a pair.
    free_own_buffers(anim);
    report("Memory allocation error in TFBuffers_Alloc()");
    return 0;
  }
  return 1;
}

int TFBuffers_Free(TFAnimation* anim) {
  if (anim->user_buffers) {
    report("User supplied buffers present in TFBuffers_Free()");
    return 0;
  }
  free_own_buffers(anim);
  return 1;
}

// --- Decoding.

void TFAnimation::rewind(TFAnimation* anim) {
  anim->frame = 0;
  if (anim->source == SOURCE_MEMORY)
    anim->memory_pos = HEADER_SIZE;
  else
    anim->file_pos = anim->start + HEADER_SIZE;
}

// Answers 1 when a chunk was consumed without error and 0 otherwise. A chunk that is not a frame
// chunk is stepped over with success and leaves the picture unchanged.
int TFFrame_Decode(TFAnimation* anim) {
  if (!anim->frame_buffer || !anim->palette) {
    report("No buffers present in TFFrame_Decode()");
    return 0;
  }
  if (anim->frame >= anim->frames) {
    // An animation without frames is refused even when looping, since rewinding it would not bring
    // up a frame.
    if (!anim->loop || anim->frames == 0) {
      report("End of animation in TFFrame_Decode()");
      return 0;
    }
    TFAnimation::rewind(anim);
  }
  const bool in_memory = anim->source == TFAnimation::SOURCE_MEMORY;
  // Kept from before the position moves on, because the chunk is read and reported by where it
  // starts.
  const int64_t at = in_memory ? int64_t(anim->memory_pos) : anim->file_pos;
  const uint32_t frame_no = anim->frame + 1u;
  const size_t left = data_left(anim);
  uint8_t head[6];
  bool have_head = left >= sizeof head;
  if (have_head && in_memory)
    std::memcpy(head, anim->memory + anim->memory_pos, sizeof head);
  else if (have_head)
    have_head = read_file_at(anim, at, head, sizeof head);
  if (!have_head) {
    report_detail(DECODE_FORMAT_ERROR, anim->name, "frame %u: no chunk header at byte %lld", frame_no,
                  static_cast<long long>(at));
    return 0;
  }
  const uint32_t size = bytes::get_u32(head);
  const uint16_t type = bytes::get_u16(head + 4);
  // The size counts the 6-byte head. Holding it to the bytes that are left also limits the buffer
  // allocated for file data further down.
  if (size < sizeof head || size > left) {
    report_detail(DECODE_FORMAT_ERROR, anim->name,
                  "frame %u: the chunk at byte %lld says %u bytes, the data holds %zu from there", frame_no,
                  static_cast<long long>(at), size, left);
    return 0;
  }
  // The position advances before decoding, so a frame that fails to decode is passed over by the
  // next call, while a bad chunk head above leaves the position where it was.
  ++anim->frame;
  if (in_memory)
    anim->memory_pos += size;
  else
    anim->file_pos += size;
  if (type != TFAnimation::FRAME_CHUNK) return 1;
  // Data in memory is decoded in place; file data is first read into a temporary buffer, its head
  // included, so both reach the decoder in the same layout.
  if (in_memory) return decode_frame_chunk(anim, anim->memory + at, size, frame_no) ? 1 : 0;
  std::vector<uint8_t> chunk;
  try {
    chunk.resize(size);
  } catch (const std::bad_alloc&) {
    report("Memory allocation error in TFFrame_Decode()");
    return 0;
  }
  if (!read_file_at(anim, at, chunk.data(), size)) {
    report_detail(DECODE_FORMAT_ERROR, anim->name, "frame %u: the chunk at byte %lld cannot be read",
                  frame_no, static_cast<long long>(at));
    return 0;
  }
  return decode_frame_chunk(anim, chunk.data(), size, frame_no) ? 1 : 0;
}

// `n` is the number of frames that have been decoded when it returns: 0 rewinds without decoding,
// and going from 10 to 4 rewinds and decodes four.
int TFFrame_Seek(TFAnimation* anim, int n) {
  if (n < 0 || n > anim->frames) {
    report("Decoding error in TFFrame_Seek()");
    return 0;
  }
  if (n < anim->frame) TFAnimation::rewind(anim);
  // `n` is at most the frame count, so the wrap-around in TFFrame_Decode() is not reached from
  // here. On failure the animation stays at the point where decoding stopped.
  while (anim->frame < n) {
    if (!TFFrame_Decode(anim)) {
      report("Decoding error in TFFrame_Seek()");
      return 0;
    }
  }
  return 1;
}
