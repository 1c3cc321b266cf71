// Windows Media profiles, read far enough to know the video stream: the first <streamconfig>
// whose majortype is the video media type, its bitrate, and inside it the key-frame spacing of
// <videomediaprops> and the frame time of <videoinfoheader>.
#include <cctype>
#include <cstdlib>

#include "platform/wmf/wm_writer.h"

namespace wmf {

namespace {

// Set by fail and not cleared by a later success, so it has meaning only right after parse_profile
// returned false.
std::string last_error_text;

bool fail(const char* reason) {
  last_error_text = reason;
  return false;
}

// Compared without regard to case, so the hex digits may be written either way.
constexpr std::string_view VIDEO_TYPE = "{73646976-0000-0010-8000-00AA00389B71}";

// UTF-16 little-endian text (with its byte-order mark) to 8-bit; other characters become '?'.
std::string narrow(std::string_view text) {
  if (text.size() >= 2 && uint8_t(text[0]) == 0xFF && uint8_t(text[1]) == 0xFE) {
    std::string out;
    // Starts after the byte-order mark and ignores an odd last byte. The bytes 41 00 give 'A',
    // while E9 00 is 233 and gives '?'. A character stored as a surrogate pair gives two.
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      const unsigned c = uint8_t(text[i]) | uint8_t(text[i + 1]) << 8;
      if (c == 0) break;
      out.push_back(c < 128 ? char(c) : '?');
    }
    return out;
  }
  std::string out(text);
  // Text without the mark is kept byte for byte up to the first zero.
  if (auto nul = out.find('\0'); nul != std::string::npos) out.resize(nul);
  return out;
}

bool equal_no_case(std::string_view a, std::string_view b) {
  // The casts to uint8_t below matter: tolower is undefined for the negative values that bytes
  // above 127 can have as char.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
  return true;
}

// The start of the next element named `name` at or after `from`, or npos.
size_t find_element(const std::string& text, std::string_view name, size_t from, size_t end) {
  for (size_t at = text.find('<', from); at != std::string::npos && at < end; at = text.find('<', at + 1)) {
    // n is the index just after the name. The character there must end the name, so a search for
    // "profile" passes over "<profiles>". Closing tags do not match, because a '/' follows their
    // '<'.
    const size_t n = at + 1 + name.size();
    if (n <= text.size() && equal_no_case(std::string_view(text).substr(at + 1, name.size()), name) &&
        (n == text.size() || std::isspace(uint8_t(text[n])) || text[n] == '>' || text[n] == '/'))
      return at;
  }
  return std::string::npos;
}

// The value of attribute `name` of the element starting at `at`, or nothing.
bool attribute(const std::string& text, size_t at, std::string_view name, std::string* value) {
  const size_t close = text.find('>', at);
  const std::string_view tag =
      std::string_view(text).substr(at, close == std::string::npos ? text.npos : close - at);
  // The first blank ends the element's name; a tag without one has no attributes and gives false.
  size_t i = tag.find_first_of(" \t\r\n");
  while (i != std::string_view::npos && i < tag.size()) {
    while (i < tag.size() && std::isspace(uint8_t(tag[i]))) ++i;
    // Walks through name="value" pairs in order, so an '=' inside an earlier value is never taken
    // for the start of an attribute. Blanks around the '=' are allowed.
    const size_t eq = tag.find('=', i);
    if (eq == std::string_view::npos) return false;
    std::string_view key = tag.substr(i, eq - i);
    while (!key.empty() && std::isspace(uint8_t(key.back()))) key.remove_suffix(1);
    size_t q = eq + 1;
    while (q < tag.size() && std::isspace(uint8_t(tag[q]))) ++q;
    if (q >= tag.size() || (tag[q] != '"' && tag[q] != '\'')) return false;
    // The value runs to the same kind of quote that opened it, so the other kind may appear
    // inside.
    const size_t end = tag.find(tag[q], q + 1);
    if (end == std::string_view::npos) return false;
    if (equal_no_case(key, name)) {
      *value = std::string(tag.substr(q + 1, end - q - 1));
      return true;
    }
    i = end + 1;
  }
  return false;
}

// Accepts a whole decimal number within low and high, and leaves out alone otherwise. "1000x"
// fails because text is left over, and a number too big for strtoll comes back as its largest
// value and fails the range check.
bool number(const std::string& text, int64_t low, int64_t high, int64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

const std::string& last_error() {
  return last_error_text;
}

// Fills a local profile and copies it to out only at the end, so a failure leaves the caller's
// profile unchanged.
bool parse_profile(std::string_view raw, VideoProfile* out) {
  const std::string text = narrow(raw);
  const size_t profile = find_element(text, "profile", 0, text.size());
  if (profile == std::string::npos) return fail("no <profile> element");
  VideoProfile p;
  // The name is optional: without it p.name stays empty.
  attribute(text, profile, "name", &p.name);
  for (size_t at = find_element(text, "streamconfig", profile, text.size()); at != std::string::npos;
       at = find_element(text, "streamconfig", at + 1, text.size())) {
    std::string type;
    // Streams of other types are passed over, whatever their contents; only the first video stream
    // is checked.
    if (!attribute(text, at, "majortype", &type) || !equal_no_case(type, VIDEO_TYPE)) continue;
    // Keeps the searches below inside this stream, so a later stream's elements are not taken for
    // its own. Without a closing tag they run to the end of the text.
    size_t end = text.find("</streamconfig", at);
    if (end == std::string::npos) end = text.size();
    std::string value;
    int64_t v = 0;
    // The only number that must be present. Its upper limit also makes the cast to 32 bits exact.
    if (!attribute(text, at, "bitrate", &value) || !number(value, 1000, 100000000, &v))
      return fail("the video stream's bitrate is missing or out of range");
    p.bitrate = uint32_t(v);
    const size_t props = find_element(text, "videomediaprops", at, end);
    if (props != std::string::npos && attribute(text, props, "maxkeyframespacing", &value)) {
      // From 0 to one hour, which is 36,000,000,000 units and needs 64 bits. Without the attribute
      // the struct's default stays.
      if (!number(value, 0, int64_t(3600) * 10000000, &v))
        return fail("the video stream's key-frame spacing is out of range");
      p.keyframe_spacing = v;
    }
    const size_t header = find_element(text, "videoinfoheader", at, end);
    if (header != std::string::npos && attribute(text, header, "avgtimeperframe", &value)) {
      // From 1 ms to 1 second a frame, so begin_writing never divides by zero with a parsed
      // profile.
      if (!number(value, 10000, 10000000, &v)) return fail("the video stream's frame time is out of range");
      p.time_per_frame = v;
    }
    *out = p;
    return true;
  }
  return fail("no video stream");
}

}  // namespace wmf
