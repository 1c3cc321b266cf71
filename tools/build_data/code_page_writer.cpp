/*
 * Turns the UTF-8 code-page source into the game's line-based file. parse_code_page_source splits
 * the lines and converts text and numbers, then write_code_page checks the values and joins them
 * in fixed order. The range and length checks sit in the writer, so they also cover a
 * CodePageSource filled in by other means.
 */
#include "tools/build_data/code_page_writer.h"

#include <charconv>

#include "tools/build_data/builder.h"
#include "tools/build_data/txr_writer.h"

namespace build_data {

namespace {

// Characters the text reader drops at the start of a line.
bool is_line_separator(char c) {
  return c == ' ' || c == ',' || c == ':' || c == '\t';
}

void check_line(const std::string& value, size_t max, const std::string& what, const std::string& name) {
  if (value.size() > max)
    throw BuildError(name + ": the " + what + " has more than " + std::to_string(max) + " characters");
  // The explicit length 4 is needed to include the NUL character, at which a plain C string would
  // stop. Any of these inside a value could end its line early and shift the values after it.
  if (value.find_first_of(std::string("\r\n\x1A\0", 4)) != std::string::npos)
    throw BuildError(name + ": the " + what + " holds a line end");
  if (!value.empty() && is_line_separator(value[0]))
    throw BuildError(name + ": the " + what + " begins with a blank, comma, colon or tab");
}

}  // namespace

Bytes write_code_page(const CodePageSource& source, const std::string& name) {
  check_line(source.locale_name, 80, "locale name", name);
  if (source.locale_name.empty()) throw BuildError(name + ": the locale name is empty");
  check_line(source.lead_bytes, 120, "lead-byte list", name);
  if (source.mode < 0 || source.mode > 3) throw BuildError(name + ": the mode is 0 to 3");
  std::string out = source.locale_name + "\r\n" + std::to_string(source.code_page) + "\r\n" +
                    std::to_string(source.mode) + "\r\n";
  // The fourth line is left out entirely when there is no list, rather than written empty.
  if (!source.lead_bytes.empty()) out += source.lead_bytes + "\r\n";
  return to_bytes(out);
}

CodePageSource parse_code_page_source(const std::string& text, const std::string& source_name) {
  auto lines = source_lines(text);
  if (lines.size() < 3 || lines.size() > 4)
    throw BuildError(source_name + ": expected the locale name, the code page, the mode and the lead bytes");
  CodePageSource s;
  // The whole line must be used up, so "1252x" fails, as does a value too large for the target
  // type. The generic parameter lets one lambda fill both the unsigned code page and the signed
  // mode.
  auto number = [&](size_t i, auto& out) {
    const std::string& v = lines[i].second;
    auto res = std::from_chars(v.data(), v.data() + v.size(), out);
    if (res.ec != std::errc() || res.ptr != v.data() + v.size())
      throw BuildError(source_name + ":" + std::to_string(lines[i].first) + ": not a number");
  };
  s.locale_name = utf8_to_cp1252(lines[0].second, source_name);
  number(1, s.code_page);
  number(2, s.mode);
  if (lines.size() == 4) s.lead_bytes = utf8_to_cp1252(lines[3].second, source_name);
  return s;
}

void step_code_page(Builder& b) {
  const std::string src = "text/CODEPAGE.txt";
  b.write("RESOURCE\\CODEPAGE.RES", write_code_page(parse_code_page_source(b.read_source(src), src), src));
}

}  // namespace build_data
