/*
 * Turns readable UTF-8 text tables into Windows-1252 table files, one for each source file. The
 * build step reads a source, the parser splits each kept line and converts its section and text,
 * the step sets the title from the file's stem, and the writer checks the table and returns its
 * bytes. Parsing checks only the shape of a line, its numbers and its characters. Order,
 * uniqueness and lengths are checked on writing, so a table built directly in code meets the same
 * rules.
 */
#include "tools/build_data/txr_writer.h"

#include <charconv>
#include <set>
#include <sstream>

#include "foundation/txt_res.h"
#include "tools/build_data/builder.h"

namespace build_data {

namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F (0 where the code page has none).
const uint16_t cp1252_high[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The whole string must be the number: from_chars accepts no leading space or plus sign, and the
// end check refuses trailing characters. "-3" passes, while "+5", "12 " and values beyond int32_t
// fail.
bool parse_int(const std::string& s, int32_t& out) {
  if (s.empty()) return false;
  auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

}  // namespace

std::string utf8_to_cp1252(const std::string& text, const std::string& where) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    int len;
    if (c < 0x80) {
      cp = c;
      len = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      len = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else {
      throw BuildError(where + ": not UTF-8");
    }
    // Must come before the loop below, which reads the continuation bytes without a bounds check
    // of its own.
    if (i + static_cast<size_t>(len) > text.size()) throw BuildError(where + ": not UTF-8");
    for (int k = 1; k < len; ++k) {
      auto t = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((t & 0xC0) != 0x80) throw BuildError(where + ": not UTF-8");
      // Each continuation byte adds six bits. E2 82 AC goes 0x2, 0x82, 0x20AC, which is entry 0 of
      // the table above and so becomes byte 0x80.
      cp = (cp << 6) | (t & 0x3F);
    }
    i += static_cast<size_t>(len);
    int byte = -1;
    // Code points 0x80 to 0x9F are left out on purpose: they match no table entry either, so they
    // end in the error below.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) byte = static_cast<int>(cp);
    for (int k = 0; k < 32 && byte < 0; ++k)
      if (cp1252_high[k] && cp1252_high[k] == cp) byte = 0x80 + k;
    if (byte < 0) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", cp);
      throw BuildError(where + ": " + hex + " has no Windows-1252 byte");
    }
    out += static_cast<char>(byte);
  }
  return out;
}

std::vector<std::pair<int, std::string>> source_lines(const std::string& text) {
  std::vector<std::pair<int, std::string>> lines;
  std::istringstream in(text);
  std::string line;
  int no = 0;
  while (std::getline(in, line)) {
    // Counted before any line is skipped, so that error messages give the line number in the
    // source file.
    ++no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    lines.emplace_back(no, line);
  }
  return lines;
}

TxrTable parse_txr_source(const std::string& text, const std::string& source_name) {
  TxrTable table;
  for (const auto& [no, line] : source_lines(text)) {
    std::string where = source_name + ":" + std::to_string(no);
    size_t b1 = line.find('|');
    // A missing bar carries npos along, so the one check on b3 covers all three. Bars after the
    // third stay in the text.
    size_t b2 = b1 == std::string::npos ? b1 : line.find('|', b1 + 1);
    size_t b3 = b2 == std::string::npos ? b2 : line.find('|', b2 + 1);
    if (b3 == std::string::npos) throw BuildError(where + ": expected number|SECTION|index|text");
    TxrText t;
    if (!parse_int(line.substr(0, b1), t.number)) throw BuildError(where + ": the number is not a number");
    t.section = utf8_to_cp1252(line.substr(b1 + 1, b2 - b1 - 1), where);
    if (!parse_int(line.substr(b2 + 1, b3 - b2 - 1), t.index))
      throw BuildError(where + ": the index is not a number");
    t.text = utf8_to_cp1252(line.substr(b3 + 1), where);
    table.texts.push_back(std::move(t));
  }
  return table;
}

Bytes write_txr(const TxrTable& table, const std::string& name) {
  if (table.title.empty() || table.title.size() > 10 ||
      table.title.find_first_of("\r\n#") != std::string::npos)
    throw BuildError(name + ": the title must have 1 to 10 characters");
  std::set<std::pair<std::string, int32_t>> pairs;
  std::string out = table.title + "\r\n" + std::to_string(table.texts.size()) + "\r\n";
  out += "# number|section|index|text\r\n";
  for (size_t i = 0; i < table.texts.size(); ++i) {
    const TxrText& t = table.texts[i];
    std::string where = name + ": text " + std::to_string(t.number);
    // Equal numbers fail too; the first number is free.
    if (i > 0 && t.number <= table.texts[i - 1].number) throw BuildError(where + ": numbers must rise");
    if (t.section.empty() || t.section.size() > size_t(TxtRes::SECTION_NAME_MAX) ||
        t.section.find('|') != std::string::npos)
      throw BuildError(where + ": a section has 1 to 8 characters and no \"|\"");
    if (!pairs.insert({t.section, t.index}).second)
      throw BuildError(where + ": " + t.section + " " + std::to_string(t.index) + " given twice");
    // The explicit length 4 keeps the zero byte in the set; without it the literal would end
    // there.
    if (t.text.find_first_of(std::string("\r\n\x1A\0", 4)) != std::string::npos)
      throw BuildError(where + ": a text holds no line end, end mark or zero byte");
    std::string line =
        std::to_string(t.number) + "|" + t.section + "|" + std::to_string(t.index) + "|" + t.text;
    // The limit counts number, section, index and bars along with the text, but not the CR LF.
    if (line.size() > static_cast<size_t>(TxtRes::TEXT_LINE_MAX))
      throw BuildError(where + ": the line is longer than 511 characters");
    out += line + "\r\n";
  }
  return to_bytes(out);
}

void step_text_tables(Builder& b) {
  for (const std::string& file : b.list_sources("text/tables", ".txt")) {
    std::string stem = file.substr(0, file.size() - 4);
    std::string src = "text/tables/" + file;
    TxrTable table = parse_txr_source(b.read_source(src), src);
    // The parser leaves the title empty, which write_txr refuses, so it is set first. A stem of
    // more than 10 characters fails the build.
    table.title = stem;
    Bytes bytes = write_txr(table, src);
    b.write("RESOURCE\\" + stem + ".TXR", bytes);
    b.seed("txt_res", stem + ".TXR", bytes);
  }
}

}  // namespace build_data
