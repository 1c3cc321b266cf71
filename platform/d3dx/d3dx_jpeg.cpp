// JPEG files through libjpeg-turbo, decoded to X8R8G8B8.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "platform/d3dx/d3dx_image.h"

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool cut;          // the data ended early
  bool header_read;  // ... after the header
};

void on_error(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

void on_message(j_common_ptr) {}

// Warnings go unseen, except those that say the data ended before the image did: libjpeg would
// fill the rest with grey, the other formats refuse such a file, and so does this one.
void on_emit(j_common_ptr info, int level) {
  if (level >= 0) return;
  const int code = info->err->msg_code;
  if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
    reinterpret_cast<JpegError*>(info->err)->cut = true;
    on_error(info);
  }
}

}  // namespace

bool d3dx_decode_jpeg(const uint8_t* data, size_t size, D3dxImage* out, std::string* error,
                      const D3dxSizeLimit& limit) {
  if (size < 3) {
    *error = "the file is too short for a JPEG header (" + std::to_string(size) + " bytes)";
    return false;
  }
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = on_error;
  err.mgr.emit_message = on_emit;
  err.mgr.output_message = on_message;
  // Nothing with a destructor lives between setjmp and the calls that may jump back.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    if (err.cut && err.header_read)
      *error = std::string("the image data is cut short (") + err.message + ")";
    else if (err.cut)
      *error = std::string("bad JPEG data: the file ends inside its header (") + err.message + ")";
    else
      *error = std::string("bad JPEG data: ") + err.message;
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  err.header_read = true;
  // The size is checked before the image is allocated: a small file may claim any size.
  if (std::string why; !d3dx_check_size(info.image_width, info.image_height, limit, &why)) {
    jpeg_destroy_decompress(&info);
    *error = why;
    return false;
  }
  info.out_color_space = JCS_EXT_BGRX;
  jpeg_start_decompress(&info);
  out->format = D3DFMT_X8R8G8B8;
  out->width = info.output_width;
  out->height = info.output_height;
  out->levels = 1;
  out->faces = 1;
  out->file_format = D3DXIFF_JPG;
  out->allocate();
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out->data.data() + size_t(info.output_scanline) * out->width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  for (size_t i = 3; i < out->data.size(); i += 4) out->data[i] = 0xFF;
  return true;
}
