/*
 * Compiles texture effect descriptions into one resource pack. For each source file,
 * step_texture_effects has parse_effect_source read the text into an EffectSource, then
 * write_effect_text print it again in a uniform layout, and the results are packed by write_reslx.
 * Parsing rests on SourceWords, which hands out values strictly in sequence, so the order of reads
 * in the parser is the file format. The writer emits the same sequence of label and value pairs,
 * and a change to one side needs the same change on the other.
 */
#include "tools/build_data/texture_effect_writer.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "tools/build_data/builder.h"
#include "tools/build_data/resx_writer.h"

namespace build_data {

namespace {

// Fits the 34-byte name field of write_reslx, which takes up to 33 characters.
constexpr size_t MAX_NAME = 32;
// This limit and the other two are also spelled out in the parser's error messages.
constexpr size_t MAX_GROUPS = 6;
constexpr size_t MAX_STAGES = 4;

// The names of the game's state-code table.
constexpr const char* CODE_NAMES[] = {"disable",
                                      "arg1",
                                      "arg2",
                                      "modulate",
                                      "modulate2",
                                      "modulate4",
                                      "add",
                                      "addsigned",
                                      "addsigned2",
                                      "subtract",
                                      "addsmooth",
                                      "blenddiffusealpha",
                                      "blendtexturealpha",
                                      "blendfactoralpha",
                                      "blendtexturealphapm",
                                      "blendcurrentalpha",
                                      "premodulate",
                                      "modulatealpha_addcolor",
                                      "modulatecolor_addalpha",
                                      "modulateinvalpha_addcolor",
                                      "modulateinvcolor_addalpha",
                                      "bumpenvmap",
                                      "bumpenvmapluminance",
                                      "dotproduct3",
                                      "multiplyadd",
                                      "lerp",
                                      "force_dword",
                                      "diffuse",
                                      "current",
                                      "texture",
                                      "tfactor",
                                      "specular",
                                      "temp",
                                      "selectmask",
                                      "complement",
                                      "alphareplicate"};

// In the order of EffectStageSource::codes, which write_effect_text walks with the same index.
const char* const CODE_LABELS[7] = {"ColorOp",   "ColorArg1", "ColorArg2", "AlphaOp",
                                    "AlphaArg1", "AlphaArg2", "ResultArg"};
// In the order of bump_values.
const char* const BUMP_LABELS[6] = {"Bump00", "Bump01", "Bump10", "Bump11", "LScale", "LOffset"};

// Ignores case. The parser keeps the source's own spelling, so the code reaches the written text
// as it was typed.
bool is_code(const std::string& w) {
  for (const char* n : CODE_NAMES)
    if (strcasecmp(n, w.c_str()) == 0) return true;
  return false;
}

// The source's words in pairs of label and value (words end at blanks, line ends, ",", ":", "=").
class SourceWords {
 public:
  // Runs of separators yield no empty words: "ColorOp: modulate" becomes just two. A value can
  // therefore be neither empty nor contain a blank, comma, colon or equals sign.
  SourceWords(const std::string& text, std::string source) : source_(std::move(source)) {
    std::string w;
    for (char c : text) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ':' || c == '=') {
        if (!w.empty()) words_.push_back(w);
        w.clear();
      } else {
        w += c;
      }
    }
    if (!w.empty()) words_.push_back(w);
  }

  // Takes the next pair and returns its second word. The label is passed over without being
  // compared, so position alone decides what a value means. For "Version 1 Groups 2" the first
  // call returns "1" and the second "2".
  std::string value(const char* what) {
    if (at_ + 2 > words_.size()) fail(std::string("the text ends before ") + what);
    at_ += 2;
    return words_[at_ - 1];
  }
  // The number must fill the whole word: "12x" and "+5" fail, and so does a value too large for
  // int.
  int integer(const char* what) {
    const std::string w = value(what);
    int v = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size())
      fail(std::string(what) + " is not a number: " + w);
    return v;
  }
  // Like integer, but for float. from_chars ignores the locale, so the decimal sign is always a
  // point.
  float decimal(const char* what) {
    const std::string w = value(what);
    float v = 0.0f;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size())
      fail(std::string(what) + " is not a number: " + w);
    return v;
  }
  // Case matters here, unlike for state codes and coordinate kinds: "True" is refused.
  bool flag(const char* what) {
    const std::string w = value(what);
    if (w != "true" && w != "false") fail(std::string(what) + " is neither true nor false: " + w);
    return w == "true";
  }
  bool done() const { return at_ >= words_.size(); }
  [[noreturn]] void fail(const std::string& why) const { throw BuildError(source_ + ": " + why); }

 private:
  std::vector<std::string> words_;
  size_t at_ = 0;
  std::string source_;
};

std::string number(float v) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

std::string truth(bool v) {
  return v ? "true" : "false";
}

}  // namespace

EffectSource parse_effect_source(const std::string& text, const std::string& source_name) {
  SourceWords in(text, source_name);
  EffectSource e;
  // The version must be an integer, but its value is not kept; write_effect_text puts 1.
  in.integer("the version");
  const int groups = in.integer("the group count");
  if (groups < 0 || size_t(groups) > MAX_GROUPS) in.fail("the group count is not 0 to 6");
  e.name = in.value("the name");
  if (e.name.size() > MAX_NAME) in.fail("the name holds more than 32 characters");
  for (int g = 0; g < groups; ++g) {
    EffectGroupSource group;
    group.material = in.integer("a material number");
    const int stages = in.integer("a stage count");
    if (stages < 0 || size_t(stages) > MAX_STAGES) in.fail("a stage count is not 0 to 4");
    group.third = in.integer("a third value");
    group.factor = in.decimal("a factor");
    for (int j = 0; j < stages; ++j) {
      EffectStageSource s;
      // Seven codes, each behind its own label.
      for (std::string& c : s.codes) {
        c = in.value("a state code");
        if (!is_code(c)) in.fail("unknown state code " + c);
      }
      s.frame_time = in.decimal("a frame time");
      s.frame_count = in.integer("a frame count");
      s.texture = in.value("a texture name");
      if (s.texture.size() > MAX_NAME) in.fail("texture names hold at most 32 characters");
      s.u_speed = in.decimal("a U speed");
      s.wrap_u = in.flag("a U wrap");
      s.v_speed = in.decimal("a V speed");
      s.wrap_v = in.flag("a V wrap");
      s.bump = in.flag("a bump flag");
      // The bump values are in the text only when the flag is true. Reading them regardless would
      // shift each later value of the stage.
      if (s.bump)
        for (float& v : s.bump_values) v = in.decimal("a bump value");
      s.reflection = in.flag("a reflection flag");
      s.projected = in.flag("a projected flag");
      s.u_scale = in.decimal("a U scale");
      s.v_scale = in.decimal("a V scale");
      s.u_offset = in.decimal("a U offset");
      s.v_offset = in.decimal("a V offset");
      const std::string kind = in.value("a coordinate kind");
      if (strcasecmp(kind.c_str(), "NORMAL") != 0 && strcasecmp(kind.c_str(), "OBJECT") != 0)
        in.fail("the coordinate kind is neither NORMAL nor OBJECT: " + kind);
      s.object_coords = strcasecmp(kind.c_str(), "OBJECT") == 0;
      group.stages.push_back(s);
    }
    e.groups.push_back(group);
  }
  // Catches counts that are too low: with "Stages 1" but two stages written out, the second one's
  // words are left over here, if no further group has taken them.
  if (!in.done()) in.fail("words follow the last stage");
  return e;
}

// Labels come from this function and not from the source, so differently labelled sources give the
// same text. Lines end with CR LF.
Bytes write_effect_text(const EffectSource& e) {
  std::string t;
  auto line = [&t](const std::string& s) { t += s + "\r\n"; };
  line("Version 1");
  line("Groups " + std::to_string(e.groups.size()));
  line("Name " + e.name);
  for (const EffectGroupSource& g : e.groups) {
    line("Material " + std::to_string(g.material) + " Stages " + std::to_string(g.stages.size()) + " Third " +
         std::to_string(g.third) + " Factor " + number(g.factor));
    for (const EffectStageSource& s : g.stages) {
      std::string codes;
      // The separating blank goes before each label but the first.
      for (int k = 0; k < 7; ++k) codes += std::string(k ? " " : "") + CODE_LABELS[k] + " " + s.codes[k];
      line(codes);
      line("FrameTime " + number(s.frame_time) + " Frames " + std::to_string(s.frame_count) + " Texture " +
           s.texture);
      line("USpeed " + number(s.u_speed) + " UWrap " + truth(s.wrap_u) + " VSpeed " + number(s.v_speed) +
           " VWrap " + truth(s.wrap_v));
      // The values follow only a true flag, just as the parser expects them.
      std::string bump = "Bump " + truth(s.bump);
      if (s.bump)
        for (int k = 0; k < 6; ++k)
          bump += std::string(" ") + BUMP_LABELS[k] + " " + number(s.bump_values[k]);
      line(bump);
      line("Reflection " + truth(s.reflection) + " Projected " + truth(s.projected));
      line("UScale " + number(s.u_scale) + " VScale " + number(s.v_scale) + " UOffset " + number(s.u_offset) +
           " VOffset " + number(s.v_offset));
      line(std::string("Coords ") + (s.object_coords ? "OBJECT" : "NORMAL"));
    }
  }
  return to_bytes(t);
}

void step_texture_effects(Builder& b) {
  std::vector<PackEntry> entries;
  for (const std::string& file : b.list_sources("texteff", ".txt")) {
    const std::string source = "texteff/" + file;
    const EffectSource effect = parse_effect_source(b.read_source(source), source);
    // Compares without regard to case, which is stricter than write_pack's exact check: "Fire" and
    // "FIRE" would pass there but are refused here.
    for (const PackEntry& e : entries)
      if (strcasecmp(e.name.c_str(), effect.name.c_str()) == 0)
        throw BuildError(source + ": effect " + effect.name + " is given twice");
    Bytes text = write_effect_text(effect);
    entries.push_back({effect.name, std::move(text)});
  }
  // An empty source folder stops the build instead of yielding a pack without entries.
  if (entries.empty()) throw BuildError("sample/texteff holds no texture effect");
  // Entries stand in the order in which list_sources gave the files. The same bytes serve as the
  // game's resource and as a seed.
  const Bytes pack = write_reslx(entries);
  b.write("RESOURCE\\texteff.res", pack);
  b.seed("texteff", "texteff.res", pack);
}

}  // namespace build_data
