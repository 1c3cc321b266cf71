// Interface pictures painted from a readable list of shapes (sample/pictures/<NAME>.txt), for the
// texture list's generator "picture NAME". Painting starts from a fully transparent canvas; each
// line paints over what is there (alpha blending). Coordinates are pixels, rectangles inclusive.
//
//   fill C                                   the whole canvas in one colour (replaces, no blending)
//   vgradient X1 Y1 X2 Y2 C1 C2              top to bottom
//   hgradient X1 Y1 X2 Y2 C1 C2              left to right
//   rect X1 Y1 X2 Y2 C                       a plain rectangle
//   frame X1 Y1 X2 Y2 T C                    a rectangle outline T pixels thick
//   ellipse CX CY RX RY C1 C2                from C1 at the centre to C2 at the edge; nothing outside
//   noise X1 Y1 X2 Y2 SEED CELL C1 C2        smooth value noise blended between the two colours
//   polygon C X1 Y1 X2 Y2 X3 Y3 ...          a filled polygon (even-odd rule)
//   text X Y SCALE C1 C2 SHADOW WORDS...     block letters 5 x 7 cells of SCALE pixels, coloured from
//                                            C1 (top) to C2 (bottom), with a drop shadow of SHADOW
//                                            pixels (0: none); A-Z, 0-9, space and . , ' - : !
//   ctext CX Y SCALE C1 C2 SHADOW WORDS...   the same, centred on CX
// Colours are #RRGGBB or #RRGGBBAA.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace build_data {

struct PaintedPicture {
  uint32_t width = 0, height = 0;
  std::vector<std::array<uint8_t, 4>> rgba;  // top row first
};

// Paints the list `source` (its name `where` in errors) on a width x height canvas.
PaintedPicture paint_picture(uint32_t width, uint32_t height, const std::string& source,
                             const std::string& where);

}  // namespace build_data
