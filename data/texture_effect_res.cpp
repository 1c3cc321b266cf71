/*
 * Builds the numbered table of texture effects. init empties it and runs load, which appends a
 * zeroed record per pack entry, parses the entry's words into it, derives the device form from
 * those and links a model by name. add instead takes a ready device form and leaves the record's
 * text part zero. Records sit in one resized block and are numbered from 1, so a pointer or
 * reference into the table holds only until the next append or deinit.
 */
#include "data/texture_effect_res.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/model_res.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/mem.h"
#include "foundation/misc.h"
#include "foundation/reslx.h"
#include "models/models_imports.h"
#include "platform/gpu/gpu_types.h"

TextureEffectRes texture_effect_res;

namespace {

struct NamedCode {
  const char* name;
  int32_t code;
};

// Operations and arguments share this table, so a number alone does not tell the word: "disable"
// and "current" both give 1. Each word stands here once, which leaves the order of the rows free.
constexpr NamedCode CODES[] = {
    {"disable", 1},
    {"arg1", 2},
    {"arg2", 3},
    {"modulate", 4},
    {"modulate2", 5},
    {"modulate4", 6},
    {"add", 7},
    {"addsigned", 8},
    {"addsigned2", 9},
    {"subtract", 10},
    {"addsmooth", 11},
    {"blenddiffusealpha", 12},
    {"blendtexturealpha", 13},
    {"blendfactoralpha", 14},
    {"blendtexturealphapm", 15},
    {"blendcurrentalpha", 16},
    {"premodulate", 17},
    {"modulatealpha_addcolor", 18},
    {"modulatecolor_addalpha", 19},
    {"modulateinvalpha_addcolor", 20},
    {"modulateinvcolor_addalpha", 21},
    {"bumpenvmap", 22},
    {"bumpenvmapluminance", 23},
    {"dotproduct3", 24},
    {"multiplyadd", 25},
    {"lerp", 26},
    {"force_dword", 2147483647},
    {"diffuse", 0},
    {"current", 1},
    {"texture", 2},
    {"tfactor", 3},
    {"specular", 4},
    {"temp", 5},
    {"selectmask", 15},
    {"complement", 18},
    {"alphareplicate", 32},
};

// The words of one entry: every value comes after a label word, which is skipped.
class EffectText {
 public:
  EffectText(const uint8_t* data, uint32_t size, const char* pack, const char* entry)
      : text_(data, size), pack_(pack), entry_(entry) {}

  // Passes over the label, then answers the word after it. The answer is never null, since fail
  // does not return; the callers here finish with each word before they read the next.
  const char* value() {
    if (!text_.get_word(1)) fail();
    const char* w = text_.get_word(1);
    if (!w) fail();
    return w;
  }
  int32_t integer() {
    const char* w = value();
    // from_chars takes a minus sign but no plus, so "+5" has to lose its sign first. Text that
    // does not start with a number, or a number beyond 32 bits, leaves v at 0; "12ab" gives 12.
    if (*w == '+') ++w;
    int32_t v = 0;
    std::from_chars(w, w + std::strlen(w), v);
    return v;
  }
  float decimal() {
    if (!text_.get_word(1)) fail();
    if (!text_.get_word(0)) fail();
    return text_.get_float();
  }
  // 1 for exactly "true", else `otherwise`.
  int32_t truth(int32_t otherwise) { return std::strcmp(value(), "true") == 0 ? 1 : otherwise; }
  [[noreturn]] void fail() { bad("its text ends early"); }
  [[noreturn]] void bad(const char* why) {
    error_reporter.fatal("Error reading %s, entry %s: %s", pack_, entry_, why);
    std::abort();  // not reached: fatal ends the program
  }

 private:
  FileTxt text_;
  const char* pack_;
  const char* entry_;
};

void copy_name(char (&out)[33], const char* word) {
  std::snprintf(out, sizeof out, "%s", word);
}

uint8_t alpha_of(float factor) {
  // Written as a negation so that NaN also gives 0. Between the limits the value is rounded: 0.5
  // gives 128.
  if (!(factor > 0.0f)) return 0;
  if (factor >= 1.0f) return 255;
  return uint8_t(factor * 255.0f + 0.5f);
}

// The device's form of what the text gave.
void make_device_form(TextureEffectRecord& r) {
  TextureEffect& e = r.effect;
  // Resets the whole form first, so groups and stages past the counts keep the defaults.
  e = TextureEffect{};
  for (int g = 0; g < r.group_count; ++g) {
    TextureEffectVariant& v = e.variants[g];
    v.stage_count = r.stage_counts[g];
    v.factor_alpha = alpha_of(r.factors[g]);
    for (int j = 0; j < r.stage_counts[g]; ++j) {
      const TextureEffectStageText& t = r.stages[g][j];
      TextureEffectStage& s = v.stages[j];
      // The seventh code, the texture name and the flip-book values are not copied here; mesh_row
      // hands out the name and the flip-book values.
      s.colour_op = uint32_t(t.codes[0]);
      s.colour_arg1 = uint32_t(t.codes[1]);
      s.colour_arg2 = uint32_t(t.codes[2]);
      s.alpha_op = uint32_t(t.codes[3]);
      s.alpha_arg1 = uint32_t(t.codes[4]);
      s.alpha_arg2 = uint32_t(t.codes[5]);
      s.address_u = uint32_t(t.address_u);
      s.address_v = uint32_t(t.address_v);
      s.u_speed = t.value_c;
      s.v_speed = t.value_d;
      s.u_scale = t.values[0];
      s.v_scale = t.values[1];
      s.u_offset = t.values[2];
      s.v_offset = t.values[3];
      s.bump = t.matrix_flag;
      std::copy(t.matrix, t.matrix + 6, s.bump_values);
      s.reflection = t.flags[0];
      s.projected = t.flags[1];
      s.coord_mode = t.coord_kind;
    }
  }
}

// Reads the values strictly in the order of the text. As labels are not compared, one value added
// or dropped here shifts all that follow. Expects a zeroed record, because groups, stages and
// matrices the text does not give are left untouched.
void read_effect(EffectText& in, TextureEffectRecord& r) {
  in.integer();  // a number that is not kept
  const int32_t groups = in.integer();
  if (groups < 0 || groups > TextureEffectRecord::GROUPS) in.bad("the group count is not 0 to 6");
  r.group_count = int16_t(groups);
  copy_name(r.name, in.value());
  for (int g = 0; g < groups; ++g) {
    r.materials[g] = int16_t(in.integer());
    const int32_t stages = in.integer();
    if (stages < 0 || stages > TextureEffectRecord::STAGES) in.bad("a stage count is not 0 to 4");
    r.stage_counts[g] = int16_t(stages);
    r.thirds[g] = int16_t(in.integer());
    r.factors[g] = in.decimal();
    for (int j = 0; j < stages; ++j) {
      TextureEffectStageText& s = r.stages[g][j];
      for (int32_t& c : s.codes) c = TextureEffectRes::parse_code(in.value());
      s.value_a = in.decimal();
      s.value_b = in.integer();
      copy_name(s.texture_name, in.value());
      s.value_c = in.decimal();
      s.address_u = in.truth(3);
      s.value_d = in.decimal();
      s.address_v = in.truth(3);
      s.matrix_flag = in.truth(0);
      // The text holds the six values only after "true"; reading them without it would swallow the
      // flags and scales that come next.
      if (s.matrix_flag)
        for (float& m : s.matrix) m = in.decimal();
      s.flags[0] = in.truth(0);
      s.flags[1] = in.truth(0);
      for (float& v : s.values) v = in.decimal();
      const char* kind = in.value();
      s.coord_kind = Misc::equal_nocase(kind, "OBJECT") ? 1 : 0;
    }
  }
}

}  // namespace

TextureEffectRes::~TextureEffectRes() {
  deinit();
}

int32_t TextureEffectRes::mesh_row(int32_t number, int32_t variant, MeshEffectRow& out) const {
  const TextureEffectRecord* r = record(number);
  if (!r || variant < 0 || variant >= TextureEffectRecord::GROUPS) return 0;
  // From here the answer is 1 even for a group past group_count or a record made by add; its row
  // then has no stages.
  out = MeshEffectRow{};
  out.stage_count = r->stage_counts[variant];
  for (int j = 0; j < out.stage_count; ++j) {
    const TextureEffectStageText& t = r->stages[variant][j];
    MeshEffectStage& s = out.stages[j];
    s.frame_count = t.value_b;
    s.frame_time = t.value_a;
    std::memcpy(s.base_name, t.texture_name, sizeof s.base_name);
    s.model_space = t.coord_kind;
    s.u_scale = t.values[0];
    s.v_scale = t.values[1];
    s.u_offset = t.values[2];
    s.v_offset = t.values[3];
  }
  return 1;
}

void TextureEffectRes::init() {
  deinit();
  if (Misc::file_exists(PACK_PATH)) load(PACK_PATH);
  // Set even when the pack is missing, so it tells that init ran, not that there are effects.
  loaded = 1;
}

void TextureEffectRes::load(const char* pack_path) {
  Reslx pack;
  pack.open(pack_path, 0, 0);
  for (int i = 1; i <= pack.entry_count(); ++i) {
    const ResPackEntry* entry = pack.entry(i);
    const char* entry_name = entry ? entry->name : "?";
    const uint32_t size = pack.size(i);
    const uint8_t* data = pack.load(i);
    // An empty entry passes here and is reported by the reader, whose first read finds no label.
    if (!data && size) error_reporter.fatal("Error reading %s, entry %s", pack_path, entry_name);
    TextureEffectRecord& r = append();
    // append has already raised count, so this is the record's own 1-based number.
    r.number = int16_t(count);
    EffectText text(data, data ? size : 0, pack_path, entry_name);
    read_effect(text, r);
    make_device_form(r);
    model_res.link_effect(r.name, r.number);
  }
  pack.close();
}

void TextureEffectRes::deinit() {
  if (records) mem_del(records);
  records = nullptr;
  count = 0;
  loaded = 0;
}

TextureEffectRecord& TextureEffectRes::append() {
  records =
      static_cast<TextureEffectRecord*>(mem_resize(records, sizeof(TextureEffectRecord) * size_t(count + 1)));
  TextureEffectRecord& r = records[count++];
  // The block comes from mem_resize with no constructor run, so the record type must stay plain
  // data that may be zeroed and moved as bytes.
  std::memset(&r, 0, sizeof r);
  return r;
}

int32_t TextureEffectRes::add(const TextureEffect& effect) {
  TextureEffectRecord& r = append();
  r.number = int16_t(count);
  r.effect = effect;
  for (TextureEffectVariant& v : r.effect.variants) {
    // Keeps later loops over the stages inside the array: 7 becomes 4, -1 becomes 0.
    if (v.stage_count < 0) v.stage_count = 0;
    if (v.stage_count > MAX_STAGES) v.stage_count = MAX_STAGES;
  }
  return count;
}

TextureEffect* TextureEffectRes::operator[](int32_t n) {
  if (n < 1 || n > count) return nullptr;
  return &records[n - 1].effect;
}

const TextureEffectRecord* TextureEffectRes::record(int32_t n) const {
  if (n < 1 || n > count) return nullptr;
  return &records[n - 1];
}

int32_t TextureEffectRes::find(const char* name) const {
  for (int32_t i = 0; i < count; ++i)
    if (Misc::equal_nocase(records[i].name, name)) return i + 1;
  return 0;
}

int32_t TextureEffectRes::parse_code(const char* word) {
  for (const NamedCode& c : CODES)
    if (Misc::equal_nocase(c.name, word)) return c.code;
  return 0;
}

TextureEffectStage TextureEffectRes::plain_stage() {
  TextureEffectStage s{};
  s.colour_op = s.alpha_op = D3DTOP_DISABLE;
  s.colour_arg1 = s.alpha_arg1 = D3DTA_TEXTURE;
  s.colour_arg2 = s.alpha_arg2 = D3DTA_CURRENT;
  s.address_u = s.address_v = D3DTADDRESS_WRAP;
  s.u_scale = s.v_scale = 1.0f;
  s.coord_mode = COORD_NORMAL;
  return s;
}
