// Font information files: any bytes read as a glyph table or are refused as short or backwards;
// measuring and wrapping with what was read stay inside the table.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/mem.h"
#include "fuzz/fuzz_support.h"
#include "gui/font_2d.h"
#include "gui/font_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_guard([&] {
    FontInfo info;
    if (read_font_info(data, size, info) != FontInfoResult::ok) return;
    // The table as Font2D::load keeps it, without a texture: measuring needs none.
    Font2D font;
    font.loaded = 1;
    std::memcpy(font.name, info.name, Font2D::NAME_LIMIT);
    font.first_char = info.first_char;
    font.last_char = info.last_char;
    font.max_width = info.max_width;
    font.max_height = info.max_height;
    font.line_height_px = info.max_height;
    font.text_height_px = info.text_height;
    font.space_width_px = info.space_width;
    font.spacing = 1;
    font.glyphs = static_cast<FontGlyph*>(mem_get(sizeof(FontGlyph) * info.glyphs.size()));
    std::memcpy(font.glyphs, info.glyphs.data(), sizeof(FontGlyph) * info.glyphs.size());
    // Text from the file's own bytes, every code once.
    char text[300];
    for (int i = 0; i < 299; ++i) text[i] = char(i % 255 + 1);
    text[299] = 0;
    int lines = 0, total = 0, first = 0;
    font.text_width(text, -1, 0, 0, 1.0f, &lines);
    font.text_width(text, -1, 40, 1, 1.5f, &lines);
    font.measure_wrapped(0, 0, 100, 60, text, 1, 1, &total, &first, 1.0f, 1.0f);
    font.measure_wrapped(0, 0, 3, 400, text, 0, 0, &total, &first, 0.5f, 2.0f);
    font.free();
  });
  return 0;
}
