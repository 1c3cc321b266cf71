// Writes the vertex-shader fragment files SHADER\<name>.nvo from sample/shaders/<name>.nvo: the
// same text with CR LF line ends, checked for the header, printable ASCII and closed code blocks.
#include <string>

#include "tools/build_data/builder.h"

namespace build_data {

namespace {

const char* const fragment_files[] = {"default_shader", "transform",     "lighting",  "fog",
                                      "scatter",        "hardware_skin", "clip_plane"};

// Checks and converts in one pass over the lines. Indentation and comments are copied unchanged;
// only the line ends differ.
Bytes to_crlf(const std::string& source, const std::string& name) {
  Bytes out;
  bool header = false;
  // open_code holds the line number of the unclosed "code", or 0 for none, which works because
  // lines count from 1.
  int open_code = 0, line = 1;
  size_t start = 0;
  while (start < source.size()) {
    size_t end = source.find('\n', start);
    // A last line without a line feed runs to the end of the text and still gets CR LF.
    if (end == std::string::npos) end = source.size();
    std::string text = source.substr(start, end - start);
    // Without this, a source that already has CR LF would end its lines in two CRs.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    for (char c : text)
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || static_cast<unsigned char>(c) >= 0x7F)
        throw BuildError(name + ": line " + std::to_string(line) + ": not printable ASCII");
    size_t first = text.find_first_not_of(" \t");
    // This is the whole trimmed line, so "code" and "end" count only when they stand alone.
    std::string word =
        first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    // Blank lines and '#' lines may come before the header.
    if (!header && !word.empty() && word[0] != '#') {
      if (word != "nvo 1") throw BuildError(name + ": the first line must be \"nvo 1\"");
      header = true;
    }
    if (word == "code") open_code = line;
    if (word == "end") open_code = 0;
    out.insert(out.end(), text.begin(), text.end());
    out.push_back('\r');
    out.push_back('\n');
    start = end + 1;
    ++line;
  }
  if (!header) throw BuildError(name + ": no \"nvo 1\" header");
  if (open_code) throw BuildError(name + ": line " + std::to_string(open_code) + ": code without \"end\"");
  return out;
}

}  // namespace

void step_fragment_files(Builder& b) {
  for (const char* file : fragment_files) {
    std::string rel = std::string("shaders/") + file + ".nvo";
    Bytes bytes = to_crlf(b.read_source(rel), rel);
    b.write(std::string("SHADER\\") + file + ".nvo", bytes);
    b.seed("nvo", std::string(file) + ".nvo", bytes);
  }
}

}  // namespace build_data
