/*
 * Converts between fragment file text and NvoFragment records. nvo_parse runs a line-by-line
 * Parser that is either between directives or inside a code block, and hands over its fragments
 * only when the whole file was accepted. nvo_format writes the same grammar back. Failures pass
 * through shaderlink_fail, which stores one reason shared by these free calls and returns false,
 * so that a check can report and leave in a single statement.
 */
#include "platform/shaderlink/nvo_file.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The length limit and the ban on a leading digit hold for fragments, temporaries and constants
// alike.
bool valid_name(std::string_view s) {
  if (s.empty() || s.size() > NVO_MAX_NAME || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!is_name_char(c)) return false;
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits a directive into words separated by blanks.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

// Each failure overwrites this text and success leaves it alone, so it means something only right
// after a failed call.
std::string last_error_text;

class Parser {
 public:
  explicit Parser(const char* file_name) : file_(file_name ? file_name : "?") {}

  // Gives the reason as "file: line N: what", with N taken from line_; line_ must therefore be at
  // the right line before the call.
  bool fail(const char* what) {
    char buf[64];
    std::snprintf(buf, sizeof buf, ": line %d: ", line_);
    return shaderlink_fail(file_ + buf + what);
  }
  bool fail(const std::string& what) { return fail(what.c_str()); }
  // A fault of the whole file, without a line.
  bool fail_file(const std::string& what) { return shaderlink_fail(file_ + ": " + what); }

  bool run(const char* text, size_t size, std::vector<NvoFragment>* out) {
    if (size > NVO_MAX_FILE_SIZE) return fail_file("the file is too large");
    for (size_t i = 0; i < size; ++i) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\n') ++line_;
      if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) {
        ++line_;
        return fail("a byte that is not printable text");
      }
    }
    // The second pass counts from zero again, raising line_ as it takes each line.
    line_ = 0;
    bool header = false, in_code = false;
    int code_line = 0;
    NvoFragment* current = nullptr;
    size_t pos = 0;
    while (pos < size) {
      size_t end = pos;
      while (end < size && text[end] != '\n') ++end;
      std::string_view raw(text + pos, end - pos);
      pos = end + 1;
      ++line_;
      // Takes off the CR of a CR LF ending; a CR still in the line after that is refused.
      if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
      if (raw.find('\r') != std::string_view::npos) return fail("a carriage return inside a line");
      if (in_code) {
        // Blanks around "end" are allowed, so no code line may consist of that word alone.
        if (trim(raw) == "end") {
          in_code = false;
          continue;
        }
        if (!check_code(raw, *current)) return false;
        // Code keeps its indentation, its blank lines and lines starting with '#', which outside a
        // block would be skipped as comments.
        current->code.append(raw);
        current->code.push_back('\n');
        continue;
      }
      std::string_view line = trim(raw);
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string_view> w = words(line);
      if (!header) {
        if (w.size() != 2 || w[0] != "nvo") return fail("not a fragment file (\"nvo 1\" expected)");
        if (w[1] != "1") return fail("unknown fragment file version");
        header = true;
        continue;
      }
      if (w[0] == "fragment") {
        if (w.size() != 2 || !valid_name(w[1])) return fail("bad fragment name");
        for (const NvoFragment& f : *out)
          if (f.name == w[1]) return fail("fragment \"" + std::string(w[1]) + "\" defined twice");
        out->emplace_back();
        // Growing the vector may move its elements, so the pointer is taken afresh after each
        // emplace_back.
        current = &out->back();
        current->name = std::string(w[1]);
        continue;
      }
      if (!current) return fail("\"" + std::string(w[0]) + "\" outside a fragment");
      if (w[0] == "input") {
        unsigned reg = 0;
        // Two or three characters mean one or two digits, so reg cannot pass 99 before the range
        // check: "v15" gives 1, then 15, and is accepted, while "v16" is refused.
        if (w.size() != 2 || w[1].size() < 2 || w[1].size() > 3 || w[1][0] != 'v')
          return fail("bad input register");
        for (char c : w[1].substr(1)) {
          if (c < '0' || c > '9') return fail("bad input register");
          reg = reg * 10 + unsigned(c - '0');
        }
        if (reg >= NVO_REGISTERS) return fail("bad input register");
        current->inputs.push_back(static_cast<uint8_t>(reg));
      } else if (w[0] == "reads" || w[0] == "writes") {
        if (w.size() != 2 || !valid_name(w[1])) return fail("bad temporary name");
        (w[0] == "reads" ? current->reads : current->writes).emplace_back(w[1]);
      } else if (w[0] == "constant") {
        if (w.size() < 2 || w.size() > 3 || !valid_name(w[1]) || (w.size() == 3 && w[2] != "indexed"))
          return fail("bad constant");
        for (const NvoConstantUse& c : current->constants)
          if (c.name == w[1]) return fail("constant \"" + std::string(w[1]) + "\" declared twice");
        current->constants.push_back({std::string(w[1]), w.size() == 3});
      } else if (w[0] == "code") {
        if (w.size() != 1) return fail("text after \"code\"");
        // Only a block that holds at least one line, even a blank one, makes the code non-empty.
        if (!current->code.empty()) return fail("a second code block");
        in_code = true;
        code_line = line_;
      } else {
        return fail("unknown directive \"" + std::string(w[0]) + "\"");
      }
    }
    if (!header) return fail_file("not a fragment file (\"nvo 1\" expected)");
    if (in_code) {
      // The text ran out inside a block, so the error points to the line that opened it rather
      // than to the last line.
      line_ = code_line;
      return fail("code block without \"end\"");
    }
    for (const NvoFragment& f : *out)
      if (f.code.empty()) return fail_file("fragment \"" + f.name + "\" has no code");
    return true;
  }

 private:
  // Every "$name" in code must be a constant the fragment declared.
  bool check_code(std::string_view raw, const NvoFragment& f) {
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '$') continue;
      size_t j = i + 1;
      while (j < raw.size() && is_name_char(raw[j])) ++j;
      // The longest run of name characters counts, so "$light2" does not match a constant "light".
      // A lone '$' gives an empty name, which no declared constant has.
      std::string_view name = raw.substr(i + 1, j - i - 1);
      bool declared = false;
      for (const NvoConstantUse& c : f.constants) declared = declared || c.name == name;
      if (!declared) return fail("\"$" + std::string(name) + "\" is not a declared constant");
      // The loop's own increment then lands on j, the first character after the name.
      i = j - 1;
    }
    return true;
  }

  std::string file_;
  int line_ = 0;
};

}  // namespace

const std::string& shaderlink_last_error() {
  return last_error_text;
}

bool shaderlink_fail(std::string reason) {
  last_error_text = std::move(reason);
  return false;
}

bool nvo_parse(const char* file_name, const void* bytes, size_t size, std::vector<NvoFragment>* out) {
  // Parsing fills a local vector, so a failure part way leaves the caller's vector untouched. A
  // null out just checks the file.
  std::vector<NvoFragment> fragments;
  Parser parser(file_name);
  // Null bytes with size 0 go on to the parser, which reports the missing header as for any empty
  // file.
  if (!bytes && size) return parser.fail_file("no data");
  if (!parser.run(static_cast<const char*>(bytes), size, &fragments)) return false;
  if (out) *out = std::move(fragments);
  return true;
}

std::string nvo_format(const std::vector<NvoFragment>& fragments) {
  std::string s = "nvo 1\r\n";
  for (const NvoFragment& f : fragments) {
    s += "\r\nfragment " + f.name + "\r\n";
    for (uint8_t r : f.inputs) s += "input v" + std::to_string(r) + "\r\n";
    for (const std::string& t : f.reads) s += "reads " + t + "\r\n";
    for (const std::string& t : f.writes) s += "writes " + t + "\r\n";
    for (const NvoConstantUse& c : f.constants)
      s += "constant " + c.name + (c.indexed ? " indexed" : "") + "\r\n";
    s += "code\r\n";
    size_t pos = 0;
    // Each '\n' of the code becomes CR LF, and a last line without one is still written:
    // "a;\nb;\n" gives two lines, with pos then at the end of the code and no blank third line.
    while (pos < f.code.size()) {
      size_t end = f.code.find('\n', pos);
      if (end == std::string::npos) end = f.code.size();
      s.append(f.code, pos, end - pos);
      s += "\r\n";
      pos = end + 1;
    }
    s += "end\r\n";
  }
  return s;
}
