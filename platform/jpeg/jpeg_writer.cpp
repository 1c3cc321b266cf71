#include "platform/jpeg/jpeg_writer.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace jpeg {

namespace {

constexpr size_t OUTPUT_BUFFER_SIZE = 65536;

// Error manager: a library error jumps back to the write under way; warnings and trace
// messages are dropped.
struct ErrorManager {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void on_error_exit(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

void on_emit_message(j_common_ptr, int) {}
void on_output_message(j_common_ptr) {}

// Destination into a C file. A refused write is remembered instead of stopping the library, so
// that the caller can remove the file and go on.
struct FileDestination {
  jpeg_destination_mgr mgr;
  std::FILE* file;
  bool failed;
  JOCTET buffer[OUTPUT_BUFFER_SIZE];
};

void flush_bytes(FileDestination* dest, size_t n) {
  if (!dest->failed && n && std::fwrite(dest->buffer, 1, n, dest->file) != n) dest->failed = true;
}

void on_init_destination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<FileDestination*>(info->dest);
  dest->mgr.next_output_byte = dest->buffer;
  dest->mgr.free_in_buffer = OUTPUT_BUFFER_SIZE;
}

boolean on_empty_output_buffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<FileDestination*>(info->dest);
  flush_bytes(dest, OUTPUT_BUFFER_SIZE);
  dest->mgr.next_output_byte = dest->buffer;
  dest->mgr.free_in_buffer = OUTPUT_BUFFER_SIZE;
  return TRUE;
}

void on_term_destination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<FileDestination*>(info->dest);
  flush_bytes(dest, OUTPUT_BUFFER_SIZE - dest->mgr.free_in_buffer);
  if (!dest->failed && std::fflush(dest->file) != 0) dest->failed = true;
}

}  // namespace

struct Compressor::State {
  jpeg_compress_struct info;
  ErrorManager err;
  FileDestination dest;
};

Compressor::Compressor() : state_(new State{}) {
  state_->info.err = jpeg_std_error(&state_->err.mgr);
  state_->err.mgr.error_exit = on_error_exit;
  state_->err.mgr.emit_message = on_emit_message;
  state_->err.mgr.output_message = on_output_message;
}

Compressor::~Compressor() {
  delete state_;
}

const char* Compressor::last_error() const {
  return state_->err.message;
}

WriteResult Compressor::write(const char* native_path, uint32_t width, uint32_t height, int quality,
                              RowSource rows, void* context) {
  State& s = *state_;
  s.err.message[0] = 0;
  std::FILE* const file = std::fopen(native_path, "wb");
  if (!file) return WriteResult::cannot_create;
  std::vector<uint8_t> row(size_t(width) * 3 + 3);
  s.dest.file = file;
  s.dest.failed = false;
  // Nothing with a destructor is made between here and the calls that may jump back.
  if (setjmp(s.err.jump)) {
    jpeg_destroy_compress(&s.info);
    std::fclose(file);
    std::remove(native_path);
    return WriteResult::library_error;
  }
  jpeg_create_compress(&s.info);
  s.dest.mgr.init_destination = on_init_destination;
  s.dest.mgr.empty_output_buffer = on_empty_output_buffer;
  s.dest.mgr.term_destination = on_term_destination;
  s.info.dest = &s.dest.mgr;
  s.info.image_width = width;
  s.info.image_height = height;
  s.info.input_components = 3;
  s.info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&s.info);
  jpeg_set_quality(&s.info, quality, TRUE);
  jpeg_start_compress(&s.info, TRUE);
  while (s.info.next_scanline < s.info.image_height) {
    rows(context, s.info.next_scanline, row.data());
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&s.info, &line, 1);
  }
  jpeg_finish_compress(&s.info);
  jpeg_destroy_compress(&s.info);
  const bool closed = std::fclose(file) == 0;
  if (s.dest.failed || !closed) {
    std::remove(native_path);
    return WriteResult::write_failed;
  }
  return WriteResult::written;
}

}  // namespace jpeg
