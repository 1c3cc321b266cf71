// Writer of the sample textures: DDS (DXT1, DXT3, DXT5 and uncompressed, with mip chains and cube
// maps), TGA (plain and run-length coded) and BMP (24-bit and 8-bit palette) files, generated from
// sample/textures/*.txt.
//
// One texture per line ('#' alone starts a comment):
//   DATA-PATH  FORMAT[+MIPS][+CUBE][+SKY]  WIDTH HEIGHT  GENERATOR ARGS...
// The extension of DATA-PATH (.DDS, .TGA, .BMP) gives the file kind. Formats: DDS DXT1, DXT3, DXT5,
// A8R8G8B8, X8R8G8B8, R5G6B5, A4R4G4B4, A1R5G5B5; TGA RGB24, RGBA32, RLE24, RLE32; BMP RGB24, PAL8.
// Generators (colours #RRGGBB or #RRGGBBAA):
//   flat C                      one colour
//   gradient C1 C2              top to bottom
//   hgradient C1 C2             left to right
//   stripes C1 C2 PERIOD        vertical stripes PERIOD pixels wide
//   checker C1 C2 SIZE          squares SIZE pixels wide
//   noise SEED C1 C2            smooth value noise between the two colours
//   sky SEED TOP HORIZON CLOUD  a sky face: TOP at the top row fading to HORIZON at the middle row
//                               and below, with soft CLOUD noise between that fades out at the
//                               top row, the horizon and the left and right edges (so faces meet)
//   bumps SEED                  a grey height map of round bumps (alpha 255)
//   picture NAME                painted from the shapes of sample/pictures/NAME.txt (picture_painter.h)
//   quarters C1 C2 C3 C4 CB     four quadrants (top-left, top-right, bottom-left, bottom-right),
//                               each framed by a one-pixel border CB
// Cube maps tint each face differently so that the faces can be told apart, except a +SKY cube:
// its four side faces are the picture, its top face the picture's top row and its bottom face the
// picture's bottom row, untinted.
#include "tools/build_data/texture_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <sstream>

#include "tools/build_data/builder.h"
#include "tools/build_data/colours.h"
#include "tools/build_data/picture_painter.h"

namespace build_data {

namespace {

struct Image {
  uint32_t w = 0, h = 0;
  std::vector<Rgba> px;
  Rgba& at(uint32_t x, uint32_t y) { return px[size_t(y) * w + x]; }
  const Rgba& at(uint32_t x, uint32_t y) const { return px[size_t(y) * w + x]; }
};

Image generate(uint32_t w, uint32_t h, const std::vector<std::string>& args, const std::string& where) {
  Image img{w, h, std::vector<Rgba>(size_t(w) * h)};
  if (args.empty()) throw BuildError(where + ": no generator");
  const std::string& g = args[0];
  auto need = [&](size_t n) {
    if (args.size() != n + 1)
      throw BuildError(where + ": " + g + " takes " + std::to_string(n) + " arguments");
  };
  auto number = [&](size_t i) {
    char* end = nullptr;
    const long v = std::strtol(args[i].c_str(), &end, 10);
    if (*end || v <= 0) throw BuildError(where + ": \"" + args[i] + "\" is not a positive number");
    return uint32_t(v);
  };
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      Rgba& c = img.at(x, y);
      if (g == "flat") {
        need(1);
        c = parse_colour(args[1], where);
      } else if (g == "gradient") {
        need(2);
        c = mix(parse_colour(args[1], where), parse_colour(args[2], where), h > 1 ? double(y) / (h - 1) : 0);
      } else if (g == "hgradient") {
        need(2);
        c = mix(parse_colour(args[1], where), parse_colour(args[2], where), w > 1 ? double(x) / (w - 1) : 0);
      } else if (g == "stripes") {
        need(3);
        c = (x / number(3)) % 2 ? parse_colour(args[2], where) : parse_colour(args[1], where);
      } else if (g == "checker") {
        need(3);
        c = (x / number(3) + y / number(3)) % 2 ? parse_colour(args[2], where) : parse_colour(args[1], where);
      } else if (g == "noise") {
        need(3);
        const uint32_t seed = number(1);
        const double n = 0.6 * value_noise(x, y, seed, 8) + 0.4 * value_noise(x, y, seed + 1, 3);
        c = mix(parse_colour(args[2], where), parse_colour(args[3], where), n);
      } else if (g == "sky") {
        need(4);
        const uint32_t seed = number(1);
        const double horizon = std::max(1.0, h / 2.0);
        const double t = std::min(1.0, y / horizon);
        const Rgba base = mix(parse_colour(args[2], where), parse_colour(args[3], where), std::pow(t, 1.7));
        // Clouds in a band above the horizon, faded to nothing at its edges and at the face's sides.
        const double band = std::sin(3.14159265 * std::clamp((t - 0.2) / 0.8, 0.0, 1.0));
        const double u = w > 1 ? double(x) / (w - 1) : 0.5;
        const double side = std::min(1.0, std::sin(3.14159265 * u) * 1.6);
        const double n = 0.65 * value_noise(x, y * 2, seed, std::max(2u, w / 4)) +
                         0.35 * value_noise(x, y * 2, seed + 1, std::max(2u, w / 10));
        const double cloud = std::clamp((n - 0.4) * 2.5, 0.0, 1.0) * band * side;
        c = mix(base, parse_colour(args[4], where), 0.85 * cloud);
      } else if (g == "radial") {
        // A disc: the first colour at the centre, fading to the second at the edge and beyond.
        need(2);
        const double r = std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0) / (std::min(w, h) / 2.0);
        c = mix(parse_colour(args[1], where), parse_colour(args[2], where), std::min(1.0, r));
      } else if (g == "quarters") {
        need(5);
        const uint32_t qw = std::max(1u, w / 2), qh = std::max(1u, h / 2);
        const uint32_t qx = x % qw, qy = y % qh;
        const bool border = qx == 0 || qy == 0 || qx == qw - 1 || qy == qh - 1;
        const size_t quadrant = 1 + (x >= qw ? 1 : 0) + (y >= qh ? 2 : 0);
        c = parse_colour(args[border ? 5 : quadrant], where);
      } else if (g == "bumps") {
        need(1);
        const uint32_t seed = number(1);
        double v = 0;
        for (uint32_t k = 0; k < 6; ++k) {
          const double bx = (lattice_hash(k, 1, seed) % 1000) / 1000.0 * w,
                       by = (lattice_hash(k, 2, seed) % 1000) / 1000.0 * h;
          const double r = std::max(2.0, (lattice_hash(k, 3, seed) % 1000) / 1000.0 * w / 4);
          const double d = std::hypot(x - bx, y - by) / r;
          if (d < 1) v = std::max(v, std::cos(d * 1.5707963));
        }
        const uint8_t grey = uint8_t(std::lround(v * 255));
        c = {grey, grey, grey, 255};
      } else {
        throw BuildError(where + ": unknown generator \"" + g + "\"");
      }
    }
  }
  return img;
}

Image half(const Image& src) {
  Image out{std::max(src.w / 2, 1u), std::max(src.h / 2, 1u), {}};
  out.px.resize(size_t(out.w) * out.h);
  for (uint32_t y = 0; y < out.h; ++y)
    for (uint32_t x = 0; x < out.w; ++x)
      for (int i = 0; i < 4; ++i) {
        const uint32_t x1 = std::min(2 * x + 1, src.w - 1), y1 = std::min(2 * y + 1, src.h - 1);
        const uint32_t sum = src.at(2 * x < src.w ? 2 * x : src.w - 1, 2 * y < src.h ? 2 * y : src.h - 1)[i] +
                             src.at(x1, std::min(2 * y, src.h - 1))[i] +
                             src.at(std::min(2 * x, src.w - 1), y1)[i] + src.at(x1, y1)[i];
        out.at(x, y)[i] = uint8_t((sum + 2) / 4);
      }
  return out;
}

uint16_t to565(const Rgba& c) {
  return uint16_t((c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3);
}
Rgba from565(uint16_t v) {
  const uint32_t r = v >> 11 & 31, g = v >> 5 & 63, b = v & 31;
  return {uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255};
}

// The texels of the 4 x 4 block at (bx, by), edges repeated.
std::array<Rgba, 16> block(const Image& img, uint32_t bx, uint32_t by) {
  std::array<Rgba, 16> b;
  for (uint32_t j = 0; j < 4; ++j)
    for (uint32_t i = 0; i < 4; ++i)
      b[j * 4 + i] = img.at(std::min(bx + i, img.w - 1), std::min(by + j, img.h - 1));
  return b;
}

// A DXT colour block in four-colour mode: the darkest and brightest texels as end points.
void colour_block(const std::array<Rgba, 16>& b, ByteWriter& out) {
  auto luma = [](const Rgba& c) { return c[0] * 3 + c[1] * 6 + c[2]; };
  const auto [lo, hi] = std::minmax_element(b.begin(), b.end(),
                                            [&](const Rgba& a, const Rgba& c) { return luma(a) < luma(c); });
  uint16_t c0 = to565(*hi), c1 = to565(*lo);
  if (c0 < c1) std::swap(c0, c1);
  uint32_t indices = 0;
  if (c0 != c1) {
    const Rgba e0 = from565(c0), e1 = from565(c1);
    const Rgba pal[4] = {e0, e1, mix(e0, e1, 1.0 / 3), mix(e0, e1, 2.0 / 3)};
    for (int t = 0; t < 16; ++t) {
      int best = 0, best_d = 1 << 30;
      for (int k = 0; k < 4; ++k) {
        int d = 0;
        for (int i = 0; i < 3; ++i) d += (b[t][i] - pal[k][i]) * (b[t][i] - pal[k][i]);
        if (d < best_d) best_d = d, best = k;
      }
      indices |= uint32_t(best) << (2 * t);
    }
  }
  out.u16(c0);
  out.u16(c1);
  out.u32(indices);
}

void alpha_block_dxt3(const std::array<Rgba, 16>& b, ByteWriter& out) {
  for (int t = 0; t < 16; t += 2) out.u8(uint32_t(b[t][3] >> 4) | uint32_t(b[t + 1][3] >> 4) << 4);
}

void alpha_block_dxt5(const std::array<Rgba, 16>& b, ByteWriter& out) {
  uint8_t a0 = 0, a1 = 255;
  for (const auto& c : b) a0 = std::max(a0, c[3]), a1 = std::min(a1, c[3]);
  out.u8(a0);
  out.u8(a1);
  uint64_t bits = 0;
  if (a0 > a1) {
    for (int t = 0; t < 16; ++t) {
      // Eight-alpha mode: index 0 is a0, 1 is a1, 2..7 run from a0 toward a1.
      int best = 0, best_d = 1 << 30;
      for (int k = 0; k < 8; ++k) {
        const int v = k == 0 ? a0 : k == 1 ? a1 : ((8 - k) * a0 + (k - 1) * a1) / 7;
        const int d = std::abs(v - b[t][3]);
        if (d < best_d) best_d = d, best = k;
      }
      bits |= uint64_t(best) << (3 * t);
    }
  }
  for (int i = 0; i < 6; ++i) out.u8(uint32_t(bits >> (8 * i)));
}

struct DdsKind {
  const char* name;
  uint32_t pf_flags, fourcc, bits, r, g, b, a;
};
const DdsKind dds_kinds[] = {
    {"DXT1", 0x4, 0x31545844, 0, 0, 0, 0, 0},
    {"DXT3", 0x4, 0x33545844, 0, 0, 0, 0, 0},
    {"DXT5", 0x4, 0x35545844, 0, 0, 0, 0, 0},
    {"A8R8G8B8", 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {"X8R8G8B8", 0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {"R5G6B5", 0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0},
    {"A4R4G4B4", 0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {"A1R5G5B5", 0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
};

void dds_level(const DdsKind& k, const Image& img, ByteWriter& out) {
  const std::string n = k.name;
  if (n.rfind("DXT", 0) == 0) {
    for (uint32_t by = 0; by < img.h; by += 4)
      for (uint32_t bx = 0; bx < img.w; bx += 4) {
        const auto b = block(img, bx, by);
        if (n == "DXT3") alpha_block_dxt3(b, out);
        if (n == "DXT5") alpha_block_dxt5(b, out);
        colour_block(b, out);
      }
    return;
  }
  for (const Rgba& c : img.px) {
    if (n == "A8R8G8B8" || n == "X8R8G8B8")
      out.u32(uint32_t(n == "A8R8G8B8" ? c[3] : 255) << 24 | c[0] << 16 | c[1] << 8 | c[2]);
    else if (n == "R5G6B5")
      out.u16(to565(c));
    else if (n == "A4R4G4B4")
      out.u16((c[3] >> 4) << 12 | (c[0] >> 4) << 8 | (c[1] >> 4) << 4 | c[2] >> 4);
    else
      out.u16((c[3] >= 128 ? 0x8000 : 0) | (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3);
  }
}

Image tint_face(const Image& img, int face) {
  static const Rgba tints[6] = {{255, 160, 160, 255}, {160, 255, 160, 255}, {160, 160, 255, 255},
                                {255, 255, 160, 255}, {255, 160, 255, 255}, {160, 255, 255, 255}};
  Image out = img;
  for (auto& c : out.px)
    for (int i = 0; i < 3; ++i) c[i] = uint8_t(c[i] * tints[face][i] / 255);
  return out;
}

// A face of one colour, the mean of row `y` of the picture.
Image row_face(const Image& img, uint32_t y) {
  uint32_t sum[4] = {0, 0, 0, 0};
  for (uint32_t x = 0; x < img.w; ++x)
    for (int i = 0; i < 4; ++i) sum[i] += img.at(x, y)[i];
  Image out = img;
  Rgba c;
  for (int i = 0; i < 4; ++i) c[i] = uint8_t((sum[i] + img.w / 2) / img.w);
  std::fill(out.px.begin(), out.px.end(), c);
  return out;
}

// Face order +X, -X, +Y, -Y, +Z, -Z; +Y is up.
Image cube_face(const Image& img, int face, bool sky) {
  if (!sky) return tint_face(img, face);
  if (face == 2) return row_face(img, 0);
  if (face == 3) return row_face(img, img.h - 1);
  return img;
}

Bytes write_dds(const Image& img, const DdsKind& k, bool mips, bool cube, bool sky) {
  uint32_t levels = 1;
  if (mips)
    for (uint32_t w = img.w, h = img.h; w > 1 || h > 1; w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
      ++levels;
  ByteWriter out;
  out.raw(std::string_view("DDS "));
  out.u32(124);
  out.u32(0x1007 | (mips ? 0x20000 : 0));  // caps, height, width, pixel format (+ mip count)
  out.u32(img.h);
  out.u32(img.w);
  out.u32(0);
  out.u32(0);
  out.u32(mips ? levels : 0);
  out.fill(44, 0);
  out.u32(32);
  out.u32(k.pf_flags);
  out.u32(k.fourcc);
  out.u32(k.bits);
  out.u32(k.r);
  out.u32(k.g);
  out.u32(k.b);
  out.u32(k.a);
  out.u32(0x1000 | (mips ? 0x400008 : 0) | (cube ? 0x8 : 0));
  out.u32(cube ? 0xFE00 : 0);
  out.fill(12, 0);
  for (int face = 0; face < (cube ? 6 : 1); ++face) {
    Image level = cube ? cube_face(img, face, sky) : img;
    for (uint32_t l = 0; l < levels; ++l) {
      dds_level(k, level, out);
      level = half(level);
    }
  }
  return std::move(out.bytes);
}

Bytes write_tga(const Image& img, const std::string& format) {
  const bool rle = format.rfind("RLE", 0) == 0;
  const bool alpha = format == "RGBA32" || format == "RLE32";
  const uint32_t bytes = alpha ? 4 : 3;
  ByteWriter out;
  out.u8(0);
  out.u8(0);
  out.u8(rle ? 10 : 2);
  out.fill(5, 0);
  out.u16(0);
  out.u16(0);
  out.u16(img.w);
  out.u16(img.h);
  out.u8(bytes * 8);
  out.u8(alpha ? 0x28 : 0x20);  // top-down rows
  auto pixel = [&](const Rgba& c) {
    out.u8(c[2]);
    out.u8(c[1]);
    out.u8(c[0]);
    if (alpha) out.u8(c[3]);
  };
  for (uint32_t y = 0; y < img.h; ++y) {
    uint32_t x = 0;
    while (x < img.w) {
      if (!rle) {
        pixel(img.at(x++, y));
        continue;
      }
      // Runs of equal pixels become repeat packets, the rest raw packets; packets stay in one row.
      uint32_t run = 1;
      while (x + run < img.w && run < 128 && img.at(x + run, y) == img.at(x, y)) ++run;
      if (run > 1) {
        out.u8(0x80 | (run - 1));
        pixel(img.at(x, y));
        x += run;
        continue;
      }
      uint32_t raw = 1;
      while (x + raw < img.w && raw < 128 &&
             !(x + raw + 1 < img.w && img.at(x + raw, y) == img.at(x + raw + 1, y)))
        ++raw;
      out.u8(raw - 1);
      for (uint32_t i = 0; i < raw; ++i) pixel(img.at(x + i, y));
      x += raw;
    }
  }
  return std::move(out.bytes);
}

Bytes write_bmp(const Image& img, const std::string& format, const std::string& where) {
  const bool pal = format == "PAL8";
  std::vector<Rgba> palette;
  std::vector<uint8_t> indices;
  if (pal) {
    for (const Rgba& c : img.px) {
      const Rgba opaque{c[0], c[1], c[2], 255};
      auto it = std::find(palette.begin(), palette.end(), opaque);
      if (it == palette.end()) {
        if (palette.size() == 256) throw BuildError(where + ": more than 256 colours for PAL8");
        palette.push_back(opaque);
        it = palette.end() - 1;
      }
      indices.push_back(uint8_t(it - palette.begin()));
    }
  }
  const uint32_t bits = pal ? 8 : 24;
  const uint32_t stride = (img.w * bits + 31) / 32 * 4;
  const uint32_t offset = 54 + uint32_t(palette.size()) * 4;
  ByteWriter out;
  out.raw(std::string_view("BM"));
  out.u32(offset + stride * img.h);
  out.u32(0);
  out.u32(offset);
  out.u32(40);
  out.u32(img.w);
  out.u32(img.h);
  out.u16(1);
  out.u16(bits);
  out.u32(0);
  out.u32(stride * img.h);
  out.u32(2835);
  out.u32(2835);
  out.u32(uint32_t(palette.size()));
  out.u32(0);
  for (const Rgba& c : palette) {
    out.u8(c[2]);
    out.u8(c[1]);
    out.u8(c[0]);
    out.u8(0);
  }
  for (uint32_t i = 0; i < img.h; ++i) {
    const uint32_t y = img.h - 1 - i;
    const size_t start = out.size();
    for (uint32_t x = 0; x < img.w; ++x) {
      if (pal) {
        out.u8(indices[size_t(y) * img.w + x]);
      } else {
        const Rgba& c = img.at(x, y);
        out.u8(c[2]);
        out.u8(c[1]);
        out.u8(c[0]);
      }
    }
    out.fill(stride - (out.size() - start), 0);
  }
  return std::move(out.bytes);
}

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void build_list(Builder& b, const std::string& rel) {
  std::istringstream in(b.read_source(rel));
  std::string line;
  int line_no = 0;
  while (std::getline(in, line)) {
    ++line_no;
    const std::string where = rel + ":" + std::to_string(line_no);
    const std::vector<std::string> words = words_of_line(line);
    if (words.empty()) continue;
    if (words.size() < 5) throw BuildError(where + ": expected DATA-PATH FORMAT WIDTH HEIGHT GENERATOR ...");
    const std::string path = words[0];
    std::vector<std::string> flags;
    {
      std::istringstream fs(words[1]);
      for (std::string f; std::getline(fs, f, '+');) flags.push_back(upper(f));
    }
    const std::string format = flags[0];
    const bool mips = std::find(flags.begin() + 1, flags.end(), "MIPS") != flags.end();
    const bool cube = std::find(flags.begin() + 1, flags.end(), "CUBE") != flags.end();
    const bool sky = std::find(flags.begin() + 1, flags.end(), "SKY") != flags.end();
    if (sky && !cube) throw BuildError(where + ": SKY is for cube maps");
    char* end = nullptr;
    const long w = std::strtol(words[2].c_str(), &end, 10);
    const long h = std::strtol(words[3].c_str(), &end, 10);
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) throw BuildError(where + ": bad size");
    Image img;
    if (words[4] == "picture") {
      if (words.size() != 6) throw BuildError(where + ": picture takes 1 argument");
      const std::string rel = "pictures/" + words[5] + ".txt";
      PaintedPicture painted = paint_picture(uint32_t(w), uint32_t(h), b.read_source(rel), rel);
      img = Image{painted.width, painted.height, std::move(painted.rgba)};
    } else {
      img =
          generate(uint32_t(w), uint32_t(h), std::vector<std::string>(words.begin() + 4, words.end()), where);
    }
    const std::string ext =
        upper(path.substr(path.rfind('.') == std::string::npos ? path.size() : path.rfind('.')));
    const std::string base = path.substr(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1);
    Bytes bytes;
    if (ext == ".DDS") {
      const DdsKind* kind = nullptr;
      for (const auto& k : dds_kinds)
        if (format == k.name) kind = &k;
      if (!kind) throw BuildError(where + ": unknown DDS format \"" + format + "\"");
      if (cube && w != h) throw BuildError(where + ": cube maps are square");
      bytes = write_dds(img, *kind, mips, cube, sky);
      b.seed("dds", base, bytes);
    } else if (ext == ".TGA") {
      if (format != "RGB24" && format != "RGBA32" && format != "RLE24" && format != "RLE32")
        throw BuildError(where + ": unknown TGA format \"" + format + "\"");
      bytes = write_tga(img, format);
      b.seed("tga", base, bytes);
    } else if (ext == ".BMP") {
      if (format != "RGB24" && format != "PAL8")
        throw BuildError(where + ": unknown BMP format \"" + format + "\"");
      bytes = write_bmp(img, format, where);
      b.seed("bmp", base, bytes);
    } else {
      throw BuildError(where + ": the extension must be .DDS, .TGA or .BMP");
    }
    b.write(path, bytes);
  }
}

}  // namespace

Bytes write_dds_image(uint32_t width, uint32_t height, const std::vector<std::array<uint8_t, 4>>& rgba,
                      const std::string& format, const std::string& where) {
  for (const auto& k : dds_kinds)
    if (format == k.name) return write_dds(Image{width, height, rgba}, k, false, false, false);
  throw BuildError(where + ": unknown DDS format \"" + format + "\"");
}

void step_textures(Builder& b) {
  for (const std::string& name : b.list_sources("textures", ".txt")) build_list(b, "textures/" + name);
}

}  // namespace build_data
