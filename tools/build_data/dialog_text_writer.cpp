/*
 * Turns each dialog source into a text resource of numbered entries. step_dialog_texts takes one
 * source after another, parse_dialog_source makes a list of entries from its lines, and
 * dialog_text_file lays that list out as one string, whose bytes are written and also handed on as
 * a seed. Entries keep their source order, and an id that occurs twice is kept twice.
 */
#include "tools/build_data/dialog_text_writer.h"

#include <cstdio>
#include <sstream>

#include "tools/build_data/builder.h"

namespace build_data {
namespace {

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The text's lines with CR LF, the last one ended too, so that the "~" stands on its own line.
std::string crlf_block(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) out += line + "\r\n";
  return out;
}

}  // namespace

std::string dialog_text_file(const std::vector<DialogTextEntry>& entries) {
  std::string out;
  for (const DialogTextEntry& e : entries) {
    // The longest header, "[65535M]" with CR LF, takes 10 characters and a terminator, so 16 hold
    // every id.
    char header[16];
    std::snprintf(header, sizeof header, "[%04u%s]\r\n", unsigned(e.id), e.has_second ? "M" : "");
    out += header + crlf_block(e.text) + "~\r\n";
    if (e.has_second) out += crlf_block(e.second) + "~\r\n";
  }
  return out;
}

std::vector<DialogTextEntry> parse_dialog_source(const std::string& text, const std::string& source) {
  std::vector<DialogTextEntry> entries;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    char* end = nullptr;
    const long id = std::strtol(line.c_str(), &end, 10);
    // strtol leaves end at the start when there are no digits, and clamps a number too large for a
    // long, which the range check then refuses.
    if (end == line.c_str() || id < 0 || id > 65535)
      throw BuildError(source + " line " + std::to_string(number) +
                       ": a dialog line starts with its id (0 to 65535)");
    DialogTextEntry e;
    e.id = static_cast<uint16_t>(id);
    std::string rest = trimmed(end);
    const size_t bar = rest.find(" | ");
    if (bar != std::string::npos) {
      e.has_second = true;
      // "7 Hello | 1 2; 3 4" gives the text "Hello" and the second text "1 2", newline, "3 4"; a
      // '|' without blanks on both sides stays in the text.
      std::string rows = rest.substr(bar + 3);
      rest = trimmed(rest.substr(0, bar));
      std::istringstream row_in(rows);
      std::string row;
      while (std::getline(row_in, row, ';')) e.second += (e.second.empty() ? "" : "\n") + trimmed(row);
    }
    e.text = rest;
    entries.push_back(e);
  }
  return entries;
}

void step_dialog_texts(Builder& b) {
  for (const std::string& file : b.list_sources("scenario/dialog", ".txt")) {
    const std::string script = file.substr(0, file.size() - 4);
    const std::string image =
        dialog_text_file(parse_dialog_source(b.read_source("scenario/dialog/" + file), file));
    const Bytes bytes(image.begin(), image.end());
    b.write("SCRIPT\\SCENARIO\\" + script + "EX.res", bytes);
    b.seed("dialog_text", script + "EX.res", bytes);
  }
}

}  // namespace build_data
