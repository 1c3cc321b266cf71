/*
 * Codes and decodes runs of equal bytes between memory and files. encode_runs and decode_stream
 * hold the format once; the Rle methods give them a callback that counts, copies, writes or
 * fetches bytes. With escape E, the input A A B B B becomes A A, {E, 3, B}, {E, 0}, which is 7
 * bytes. The file and memory-image variants set tagged to 0 while they work and put it back on
 * success and failure alike.
 */
#include "foundation/rle.h"

#include <cstring>

#include "foundation/file.h"
#include "foundation/file_mem.h"

namespace {

// Walks the runs of the input and hands each coded piece to emit(bytes, n); answers the total.
template <class Emit>
int encode_runs(const uint8_t* data, int n, uint8_t escape, Emit&& emit) {
  int total = 0;
  const auto put = [&](const uint8_t* bytes, int count) {
    total += count;
    return emit(bytes, count);
  };
  int i = 0;
  while (i < n) {
    const uint8_t v = data[i];
    int run = 1;
    while (i + run < n && data[i + run] == v) ++run;
    i += run;
    // One or two plain bytes are no longer than a triple, so they are copied. The escape byte is
    // put in a triple even when it stands alone, or the decoder would take it for the start of a
    // code.
    if (v != escape && run <= 2) {
      const uint8_t lit[2] = {v, v};
      if (!put(lit, run)) return -1;
      continue;
    }
    // Splitting stops at 255 or less, so the rest is never 0, which would read as the end code. A
    // run of 300 gives counts 255 and 45, and a run of 510 gives 255 twice.
    while (run >= 256) {
      const uint8_t triple[3] = {escape, 255, v};
      if (!put(triple, 3)) return -1;
      run -= 255;
    }
    const uint8_t triple[3] = {escape, static_cast<uint8_t>(run), v};
    if (!put(triple, 3)) return -1;
  }
  const uint8_t end[2] = {escape, 0};
  if (!put(end, 2)) return -1;
  return total;
}

// next() answers the next coded byte, or -1 when the source has ended or failed.
template <class Next>
int decode_stream(Next&& next, uint8_t* out, int out_size, uint8_t escape) {
  int done = 0;
  for (;;) {
    const int b = next();
    if (b < 0) return Rle::CORRUPT;
    if (b != escape) {
      if (done >= out_size) return Rle::CORRUPT;
      out[done++] = static_cast<uint8_t>(b);
      continue;
    }
    const int count = next();
    if (count < 0) return Rle::CORRUPT;
    if (count == 0) return done;
    const int value = next();
    // done never exceeds out_size, so the difference is the room left. With 2 of 4 bytes filled, a
    // count of 3 is refused. Output that is exactly full is fine as long as the end code follows.
    if (value < 0 || count > out_size - done) return Rle::CORRUPT;
    std::memset(out + done, value, count);
    done += count;
  }
}

// Reads a File in blocks, remembering where the next unread byte lies.
class FileBytes {
 public:
  explicit FileBytes(File* file) : file_(file) {
    start_ = file_->tell();
    const int64_t size = file_->size();
    left_ = start_ >= 0 && size > start_ ? size - start_ : 0;
  }
  int next() {
    if (pos_ == len_) {
      if (left_ <= 0 || failed_) return -1;
      // Asks for no more than the file still holds, so the last block is simply shorter.
      const int want = static_cast<int>(left_ < static_cast<int64_t>(sizeof(buf_)) ? left_ : sizeof(buf_));
      if (!file_->read(buf_, want)) {
        failed_ = true;
        return -1;
      }
      left_ -= want;
      // base_ counts the bytes of the blocks before the current one, so it grows by the old len_
      // before len_ changes. After 5000 bytes taken, base_ is 4096 and pos_ 904, and finish()
      // seeks to start_ + 5000, undoing the read-ahead.
      base_ += len_;
      len_ = want;
      pos_ = 0;
    }
    return buf_[pos_++];
  }
  // Leaves the file just after the last byte taken.
  void finish() { file_->seek(start_ + base_ + pos_, 0); }

 private:
  File* file_;
  int64_t start_ = 0, left_ = 0, base_ = 0;
  uint8_t buf_[4096];
  int len_ = 0, pos_ = 0;
  bool failed_ = false;
};

}  // namespace

int Rle::encoded_size(const void* data, int n, uint8_t escape) {
  return encode_runs(static_cast<const uint8_t*>(data), n, escape, [](const uint8_t*, int) { return true; });
}

int Rle::encode(const void* data, int n, void* out, uint8_t escape) {
  uint8_t* to = static_cast<uint8_t*>(out);
  return encode_runs(static_cast<const uint8_t*>(data), n, escape, [&](const uint8_t* bytes, int count) {
    std::memcpy(to, bytes, count);
    to += count;
    return true;
  });
}

int Rle::decode(const void* in, int in_size, void* out, int out_size, uint8_t escape) {
  const uint8_t* p = static_cast<const uint8_t*>(in);
  int at = 0;
  if (!p || in_size < 0) return CORRUPT;
  // With no room for output, only data that starts with the end code decodes, giving 0.
  if (out_size < 0) out_size = 0;
  return decode_stream([&]() { return at < in_size ? p[at++] : -1; }, static_cast<uint8_t*>(out), out_size,
                       escape);
}

// Literal runs and triples are written as they are made, on an untagged file.
int Rle::encode_to_file(const void* data, int n, File* file, uint8_t escape) {
  if (!file) return CORRUPT;
  const uint8_t tagged = file->tagged;
  file->tagged = 0;
  const int written =
      encode_runs(static_cast<const uint8_t*>(data), n, escape,
                  [&](const uint8_t* bytes, int count) { return file->write(bytes, count) != 0; });
  file->tagged = tagged;
  return written;
}

int Rle::decode_from_file(File* file, void* out, int out_size, uint8_t escape) {
  if (!file || !file->is_open()) return CORRUPT;
  if (out_size < 0) out_size = 0;
  const uint8_t tagged = file->tagged;
  file->tagged = 0;
  FileBytes bytes(file);
  const int result =
      decode_stream([&]() { return bytes.next(); }, static_cast<uint8_t*>(out), out_size, escape);
  bytes.finish();
  file->tagged = tagged;
  return result;
}

int Rle::decode_from_mem(FileMem* image, void* out, int out_size, uint8_t escape) {
  if (!image) return CORRUPT;
  if (out_size < 0) out_size = 0;
  const uint8_t tagged = image->tagged;
  image->tagged = 0;
  // Takes one byte at a time, so nothing is read past the end code and no seek back is needed.
  const auto next = [&]() -> int {
    uint8_t b;
    if (image->has_cursor) {
      size_t got = 0;
      image->read_raw(&b, 1, &got);
      return got == 1 ? b : -1;
    }
    return image->read(&b, 1) ? b : -1;
  };
  const int result = decode_stream(next, static_cast<uint8_t*>(out), out_size, escape);
  image->tagged = tagged;
  return result;
}
