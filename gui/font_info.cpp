/*
 * Turns a font file image in memory into a FontInfo, checking the length once before the header
 * and again before the glyph records.
 */
#include "gui/font_info.h"

#include <cstring>

#include "foundation/byte_io.h"

FontInfoResult read_font_info(const uint8_t* data, size_t size, FontInfo& out) {
  out = FontInfo();
  bytes::Reader r(data, size);
  if (!r.has(FontInfo::HEADER_SIZE)) return FontInfoResult::short_file;
  std::memcpy(out.name, r.here(), FontInfo::NAME_SIZE);
  out.name[FontInfo::NAME_SIZE] = 0;
  r.skip(FontInfo::NAME_SIZE);
  out.first_char = r.u16();
  out.last_char = r.u16();
  out.max_width = r.i16();
  out.max_height = r.i16();
  out.text_height = r.i16();
  out.space_width = r.i16();
  // The name's 32 bytes, six 2-byte fields and these 4 make up the 48-byte header, so the reader
  // now stands at the first glyph.
  r.skip(4);  // reserved
  if (out.last_char < out.first_char) return FontInfoResult::bad_range;
  // The range is inclusive: codes 32 to 255 give 224 records, 3136 bytes.
  const size_t count = size_t(out.last_char) - out.first_char + 1;
  if (!r.has(count * FontInfo::GLYPH_SIZE)) return FontInfoResult::short_file;
  out.glyphs.resize(count);
  for (FontGlyph& g : out.glyphs) {
    g.y_offset = r.i16();
    g.x1 = r.i16();
    g.y1 = r.i16();
    g.x2 = r.i16();
    g.y2 = r.i16();
    g.width = r.i16();
    g.height = r.i16();
  }
  return r.ok() ? FontInfoResult::ok : FontInfoResult::short_file;
}
