/*
 * Builds the table of item types from profile texts and answers lookups on it. ItemRes::init reads
 * the class and type tables first, since profiles are matched against them, then runs a
 * ProfileParser over the pack's entries and the loose "*.pro" files, and last sorts the name
 * index. The texts of a record live in the table's pool until deinit. update later reads the pack
 * again to fill the links to units and other items. The methods of ItemInfo work on a finished
 * record: they compute values by level, test requirements, and count the references that hold its
 * models and animations.
 */
#include "data/item_res.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/data_imports.h"
#include "data/model_res.h"
#include "foundation/db.h"
#include "foundation/dir_list.h"
#include "foundation/error_reporter.h"
#include "foundation/file_txt.h"
#include "foundation/game_set.h"
#include "foundation/misc.h"
#include "foundation/reslx.h"
#include "models/bone_name_table.h"

ItemRes item_res;

namespace {

constexpr const char* PACK_PATH = "ITEM\\ITEM.RES";
// load_folder reads profiles down to this many levels below its start and enters nothing deeper.
constexpr int MAX_FOLDER_DEPTH = 16;
// The longest line read at once, and also the length to which keep_text cuts.
constexpr int LINE_BUFFER = 1024;

// The place in this array plus 1 is the effect code, so the order must not change:
// meets_requirements tests codes such as 3 (STRENGTH) and 18 (MORALE_BASE) by number. The 24 in
// item_effect_code and item_effect_name is the length of this array.
const char* const effect_names[] = {"MAX_HIT_POINT",
                                    "MAX_ENERGY_POINT",
                                    "STRENGTH",
                                    "DEXTERITY",
                                    "DEFENSE",
                                    "LEADERSHIP",
                                    "WEAPON_DAMAGE",
                                    "WEAPON_DAMAGE_MULTIPLIER",
                                    "REDUCE_MELEE_DAMAGE_SUSTAINED",
                                    "ARROW_DEFLECT_OFF",
                                    "A_ATTACK_DAMAGE",
                                    "B_ATTACK_DAMAGE",
                                    "JUMP_ATTACK_B_DAMAGE",
                                    "RUSH_ATTACK_DAMAGE",
                                    "DOWN_ATTACK_DAMAGE",
                                    "RANGE_DISTANCE",
                                    "RATE_OF_FIRE",
                                    "MORALE_BASE",
                                    "MORALE_DROP",
                                    "FATAL_KILL",
                                    "EP_CONSUME",
                                    "DAMAGE_SUSTAINED",
                                    "TROOP_SIZE",
                                    "NONE"};

// Folds the ASCII letters alone, so the order of the name index does not depend on the locale.
int fold(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Orders two texts byte by byte with case folded, answering as strcmp does. The index is sorted
// and searched with this same order; with two different orders the binary search in find would
// miss names. Neither text may be null.
int compare_nocase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int x = fold(static_cast<unsigned char>(*a)), y = fold(static_cast<unsigned char>(*b));
    if (x != y || !x) return x - y;
  }
}

int32_t saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int16_t saturate16(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// (level - minimum) x step + base without overflow.
int32_t level_formula(int32_t level, int32_t minimum, int32_t step, int32_t base) {
  // The difference is formed in 64 bits and cut to 32 at the end. With minimum 5, step 3 and base
  // 20, level 8 gives (8 - 5) x 3 + 20 = 29; a level under the minimum goes below the base when
  // the step is positive.
  return saturate((int64_t(level) - minimum) * step + base);
}

// A decimal integer word, saturated to 32 bits; 0 for a word that is no number.
int32_t to_int(const char* w) {
  if (!w) return 0;
  errno = 0;
  // strtoll stops at the first character that is no digit, so "12abc" reads as 12. It clamps at
  // the ends of its own range, and saturate then narrows the result.
  const long long v = std::strtoll(w, nullptr, 10);
  return saturate(v);
}

// A folder part that stays inside the data folder: no "..", no absolute path, no drive letter.
bool safe_folder(const std::string& folder) {
  if (folder.empty()) return true;
  if (folder[0] == '\\' || folder[0] == '/') return false;
  if (folder.find(':') != std::string::npos) return false;
  size_t start = 0;
  // Each part between slashes of either kind is compared whole, so "A\..\B" is refused while
  // "A..B" passes. The <= also visits the empty part after a trailing slash, and start then passes
  // the size and ends the loop.
  while (start <= folder.size()) {
    size_t end = folder.find_first_of("\\/", start);
    if (end == std::string::npos) end = folder.size();
    if (folder.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// Reads one profile into one record.
class ProfileParser {
 public:
  // A null `source` reads without warnings.
  ProfileParser(ItemRes& res, FileTxt& text, ItemInfo& info, const char* source)
      : res_(res), text_(text), info_(info), source_(source) {}

  void run();

 private:
  // Notes where the read starts, for line_number, and answers "" at the end of the text, so that
  // callers can compare and convert the word without a null test.
  const char* word() {
    at_ = text_.cursor;
    const char* w = text_.get_word();
    return w ? w : "";
  }
  // Most keys are read without being compared: the first blocks of a profile go by position, so
  // one read too many or too few shifts the fields after it.
  const char* key() { return word(); }
  int32_t value() { return to_int(word()); }
  int32_t key_value() {
    key();
    return value();
  }
  float key_float() {
    key();
    return text_.get_float();
  }
  bool ended() const { return text_.is_eof(); }
  // Lines count from 1, by the carriage returns before the latest read. The text is walked from
  // its start, which happens only when a warning is written.
  int line_number() const {
    int n = 1;
    for (const uint8_t* p = text_.text; p < at_ && *p != FileTxt::END_MARK; ++p)
      if (*p == '\r') ++n;
    return n;
  }
  void warn(const char* what, long long found, int limit) {
    if (!source_) return;
    error_reporter.warn("Item profile %s, line %d: %s %lld exceeds %d; kept what fits", source_,
                        line_number(), what, found, limit);
  }
  // The rest of the line, cut to `max` characters with a warning naming `what`.
  std::string line(int max, const char* what) {
    at_ = text_.cursor;
    char buffer[LINE_BUFFER + 1];
    text_.get_line(buffer, LINE_BUFFER);
    std::string s(buffer);
    if (static_cast<int>(s.size()) > max) {
      // `what` may be null; the text is then cut without a warning.
      if (what) warn(what, static_cast<long long>(s.size()), max);
      s.resize(static_cast<size_t>(max));
    }
    return s;
  }
  // Moves a text into the table's pool, so that the record's pointer outlives the parser and the
  // local string it came from.
  const char* kept(const std::string& s) { return res_.keep_text(s.data(), s.size()); }
  // A count bounded by its field.
  int bounded(int32_t n, int limit, const char* what) {
    if (n > limit) warn(what, n, limit);
    // A negative count becomes 0 without a warning; only one above the limit is reported.
    return std::clamp(n, 0, limit);
  }
  void read_header();
  void read_class_block();
  void read_numbered_parts(int32_t n, bool extra);
  void read_unnumbered_parts(int32_t n);
  void read_common();
  void read_entries();
  // Clears the part arrays whole, since the text may hold fewer parts than its count promises.
  // Callers that go on to read a list keep the unbounded n, to step over the parts that do not
  // fit.
  void set_part_count(int32_t n) {
    info_.part_count = bounded(n, ItemInfo::PARTS, "part count");
    for (int i = 0; i < ItemInfo::PARTS; ++i) {
      info_.part_values[i] = 0;
      info_.part_models[i] = nullptr;
      info_.part_animations[i] = nullptr;
      info_.part_kinds[i] = 0;
    }
  }

  ItemRes& res_;
  FileTxt& text_;
  ItemInfo& info_;
  const char* source_;
  // Start of the latest read, up to which line_number counts.
  const uint8_t* at_ = nullptr;
  // It is read one word ahead: a block ends with the key that follows it in here, and the next
  // block starts by reading that key's value.
  std::string current_;  // the current key word
};

// The order is that of the text, and read_class_block also needs the two codes that read_header
// finds. The first three blocks go mainly by position, while read_entries goes by key name.
void ProfileParser::run() {
  read_header();
  read_class_block();
  read_common();
  read_entries();
}

void ProfileParser::read_header() {
  // The first pair is read and dropped.
  key_value();
  key();
  const std::string class_word = word();
  info_.class_code = res_.find_class(class_word.c_str());
  key();
  // The type is the whole rest of the line, where the class is a single word, so a type name may
  // contain blanks.
  const std::string type_word = line(32, nullptr);
  info_.type_code = res_.find_type(type_word.c_str());
  key();
  const std::string name = line(128, nullptr);
  info_.name = kept(name);
  // A class or type the tables do not name is 0, even when its word is a number.
  if (source_ && !info_.class_code && !class_word.empty())
    error_reporter.warn("Item profile %s: the item %s names the unknown class %s; class 0", source_,
                        name.c_str(), class_word.c_str());
  if (source_ && !info_.type_code && !type_word.empty())
    error_reporter.warn("Item profile %s: the item %s names the unknown type %s; type 0", source_,
                        name.c_str(), type_word.c_str());
  // The name's folder becomes the model folder: "SWORD\BLADE1" gives "ITEM\SWORD\", and a name
  // without a backslash gives "ITEM\".
  const size_t slash = name.rfind('\\');
  std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
  if (!safe_folder(folder)) {
    if (source_)
      error_reporter.warn(
          "Item profile %s: the name %s leaves the data folder; its models are looked for in ITEM\\", source_,
          name.c_str());
    folder.clear();
  }
  info_.model_folder = kept(folder.empty() ? std::string("ITEM\\") : "ITEM\\" + folder + "\\");
  key();
  info_.main_model_file = kept(line(256, nullptr));
  // The model only gets its number here; add_ref acquires it when the item is first used.
  info_.main_model = saturate16(model_res.find_or_add(info_.model_folder, info_.main_model_file, 0));
  key();
  const std::string second = word();
  // "none" is stored as an empty text, not as null, which lets the next test look at the first
  // character directly.
  info_.second_model_file = Misc::equal_nocase(second.c_str(), "none") ? "" : kept(second);
  if (info_.second_model_file[0])
    info_.second_model = saturate16(model_res.find_or_add("MODEL\\", info_.second_model_file, 0));
  key();
  info_.attach_bone_name = kept(line(256, nullptr));
  info_.attach_bone = static_cast<int16_t>(BoneNameTable::built_in_id(info_.attach_bone_name));
  if (!info_.attach_bone && info_.attach_bone_name[0] &&
      !Misc::equal_nocase(info_.attach_bone_name, "none") && source_)
    error_reporter.warn("Item profile %s: the bone %s is unknown; the item is held by no bone", source_,
                        info_.attach_bone_name);
  // From here keys are compared, because Description and StructionType may both be absent. After
  // the two tests current_ holds the key of the display name, whichever of them were present.
  current_ = key();
  if (Misc::equal_nocase(current_.c_str(), "Description")) {
    std::string d = line(256, nullptr);
    // A backslash followed by n, two characters in the text, becomes one line break. The search
    // resumes just after it.
    for (size_t at = d.find("\\n"); at != std::string::npos; at = d.find("\\n", at + 1))
      d.replace(at, 2, "\n");
    info_.description = kept(d);
    current_ = key();
  }
  if (Misc::equal_nocase(current_.c_str(), "StructionType")) {
    static const char* const kinds[] = {"TOWER", "WALL", "GATE", "WOODGATE", "WOODDOOR", "TRUNK"};
    const std::string w = word();
    // The kinds are numbered 1 to 6 in the order of the array; an unknown word leaves the field as
    // it was.
    for (int i = 0; i < 6; ++i)
      if (Misc::equal_nocase(w.c_str(), kinds[i])) info_.structure_kind = i + 1;
    current_ = key();
  }
  const std::string display = line(256, nullptr);
  // Only what follows the last backslash is kept: "SWORD\Long Blade" is shown as "Long Blade".
  const size_t last = display.rfind('\\');
  info_.display_name = kept(last == std::string::npos ? display : display.substr(last + 1));
}

// Chooses the layout of the middle of the profile by class and type code. The order of the tests
// counts: type 37 wins over the class, and type 4 shares the layout of classes 2 and 3 unless its
// class is 6 or 1. Each branch ends with current_ holding the first key of the common block, which
// read_common relies on.
void ProfileParser::read_class_block() {
  const int c = info_.class_code, t = info_.type_code;
  if (t == 37) {
    set_part_count(key_value());
    key();
    info_.part_animations[0] = kept(line(256, nullptr));
    current_ = key();
  } else if (c == 6) {
    const int32_t n = key_value();
    set_part_count(n);
    current_ = key();
    // The end of the text bounds the loop as well as n, so a huge count in a damaged profile
    // cannot keep it running. Parts beyond PARTS are read to keep the place in the text, but not
    // stored.
    for (int32_t i = 0; i < n && !ended(); ++i) {
      const std::string model = line(256, nullptr);
      if (i < ItemInfo::PARTS) {
        info_.part_models[i] = kept(model);
        info_.part_kinds[i] = ItemInfo::PART_MODEL;
      }
      current_ = key();
    }
  } else if (c == 1) {
    info_.hit_points = key_value();
    current_ = key();
    if (Misc::equal_nocase(current_.c_str(), "notBlock")) {
      info_.not_blocking = value();
      current_ = key();
    }
    if (Misc::equal_nocase(current_.c_str(), "NeedKey")) {
      info_.needs_key = value() != 0;
      current_ = key();
    }
    // The optional keys were read ahead, so current_ is already the key of the part count and only
    // its value is read, without key_value.
    const int32_t n = value();
    set_part_count(n);
    current_ = key();
    read_numbered_parts(n, false);
  } else if (c == 2 || c == 3 || t == 4) {
    info_.hit_points = key_value();
    const int32_t n = key_value();
    set_part_count(n);
    current_ = key();
    read_numbered_parts(n, true);
  } else if (c == 10 || c == 18) {
    current_ = key();
    if (Misc::equal_nocase(current_.c_str(), "NeedKey")) {
      info_.needs_key = value() != 0;
      current_ = key();
    }
    // As in class 1, the count's key is already in current_, whether NeedKey was there or not.
    const int32_t n = value();
    set_part_count(n);
    current_ = key();
    read_unnumbered_parts(n);
  } else if (c == 7) {
    info_.use_value = key_value();
    current_ = key();
  } else {
    current_ = key();
  }
}

// On entry current_ is the first part's key. A part is a number, then optionally an animation or a
// model, the model with an optional animation of its own; `extra` admits two more model keys. A
// part with none of these keeps kind 0. On return current_ is the key after the list.
void ProfileParser::read_numbered_parts(int32_t n, bool extra) {
  for (int32_t i = 0; i < n && !ended(); ++i) {
    const bool keep = i < ItemInfo::PARTS;
    const int32_t v = value();  // the current word is the part's key
    if (keep) info_.part_values[i] = v;
    // This word tells whether the part names a file. If it is none of the keys below, it already
    // belongs to the next part or to the block after the list, and stays in current_ for it.
    current_ = word();
    const char* anim = nullptr;
    const char* model = nullptr;
    uint8_t kind = 0;
    if (Misc::equal_nocase(current_.c_str(), "AnimName")) {
      anim = kept(line(256, nullptr));
      kind = ItemInfo::PART_ANIMATION;
      current_ = key();
    } else if (Misc::equal_nocase(current_.c_str(), "ModelName")) {
      kind = ItemInfo::PART_MODEL;
      model = kept(line(256, nullptr));
      current_ = key();
      if (Misc::equal_nocase(current_.c_str(), "AnimName")) {
        anim = kept(line(256, nullptr));
        kind = ItemInfo::PART_MODEL_ANIMATION;
        current_ = key();
      }
    } else if (extra && Misc::equal_nocase(current_.c_str(), "AddModelName")) {
      kind = ItemInfo::PART_ADDED_MODEL;
      model = kept(line(256, nullptr));
      current_ = key();
    } else if (extra && Misc::equal_nocase(current_.c_str(), "ModelName2")) {
      kind = ItemInfo::PART_SECOND_MODEL;
      model = kept(line(256, nullptr));
      current_ = key();
    }
    if (keep) {
      info_.part_animations[i] = anim;
      info_.part_models[i] = model;
      info_.part_kinds[i] = kind;
    }
  }
}

// For lists whose parts have no number: current_ is itself the key that says what the part is. A
// ModelName directly followed by an AnimName makes one part with both, so these two keys use up
// one of the n turns, not two.
void ProfileParser::read_unnumbered_parts(int32_t n) {
  // Each part taken reads at least a line, and a word other than the two part keys reads nothing:
  // it ends the list and stays for the common block, so a count from damaged text cannot spin
  // here. Parts past the record's PARTS are read and dropped (the count warned already).
  for (int32_t i = 0; i < n && !ended(); ++i) {
    const bool keep = i < ItemInfo::PARTS;
    if (Misc::equal_nocase(current_.c_str(), "AnimName")) {
      const char* anim = kept(line(256, nullptr));
      if (keep) {
        info_.part_animations[i] = anim;
        info_.part_kinds[i] = ItemInfo::PART_ANIMATION;
      }
      current_ = key();
    } else if (Misc::equal_nocase(current_.c_str(), "ModelName")) {
      const char* model = kept(line(256, nullptr));
      const char* anim = nullptr;
      uint8_t kind = ItemInfo::PART_MODEL;
      current_ = key();
      if (Misc::equal_nocase(current_.c_str(), "AnimName")) {
        anim = kept(line(256, nullptr));
        kind = ItemInfo::PART_MODEL_ANIMATION;
        current_ = key();
      }
      if (keep) {
        info_.part_models[i] = model;
        info_.part_animations[i] = anim;
        info_.part_kinds[i] = kind;
      }
    } else {
      break;
    }
  }
}

// The class block left the width's key in current_, so the first value is read without a key. The
// sizes and counts after it come in fixed order and are cut to 16 bits.
void ProfileParser::read_common() {
  for (int32_t& r : info_.part_refs) r = 0;
  info_.ref_count = 0;
  info_.width = saturate16(value());
  key();
  info_.height = saturate16(value());
  key();
  info_.third_size = saturate16(value());
  key();
  info_.default_count = saturate16(value());
  key();
  info_.stack_max = saturate16(value());
  current_ = key();
  // Price may be absent; either way current_ is then the key of the value that goes into reach.
  if (Misc::equal_nocase(current_.c_str(), "Price")) {
    info_.price = value();
    current_ = key();
  }
  info_.reach = value();
  if (info_.class_code == 6) {
    info_.class6_value = key_value();
    key();
    const std::string colour = word();
    // A colour other than these two leaves the field as it was.
    if (Misc::equal_nocase(colour.c_str(), "GREEN")) info_.class6_colour = 1;
    if (Misc::equal_nocase(colour.c_str(), "YELLOW")) info_.class6_colour = 2;
  }
}

// Reads the rest of the profile as keys in any order until the text ends. A word that matches no
// branch is stepped over, and so are its values, word by word. A repeated key such as Damage keeps
// its last value, while requirements and additional effects are appended to their lists. A branch
// must read exactly the values its key has, or the scan goes on in the middle of them.
void ProfileParser::read_entries() {
  const auto is = [](const std::string& w, const char* k) { return Misc::equal_nocase(w.c_str(), k); };
  const auto flag = [&] { return static_cast<uint8_t>(value() != 0); };
  for (;;) {
    at_ = text_.cursor;
    // next_word steps over an "=", so the scan moves on from wherever the last branch stopped.
    const char* got = text_.next_word();
    if (!got) break;
    const std::string k = got;
    // Damage, IncDamage and DamageType give the base, the step and the code of the main effect,
    // which value_at_level combines with MinLevel.
    if (is(k, "Damage")) {
      info_.main_effect_base = value();
    } else if (is(k, "IncDamage")) {
      info_.main_effect_step = value();
    } else if (is(k, "DamageType")) {
      info_.main_effect = item_effect_code(word());
    } else if (is(k, "MinLevel")) {
      info_.min_level = value();
    } else if (is(k, "MaxLevel")) {
      info_.max_level = value();
    } else if (is(k, "Defense")) {
      info_.defense = value();
    } else if (is(k, "Duration")) {
      info_.duration = value();
    } else if (is(k, "BlurVertexCtr")) {
      const int32_t n = value();
      info_.blur_vertex_count =
          static_cast<int16_t>(bounded(n, ItemInfo::BLUR_VERTICES, "trail vertex count"));
      // The texture and the vertices follow only a count other than 0. The loop runs over the
      // count as written and stores the first BLUR_VERTICES, so that the surplus is still
      // consumed.
      if (n != 0) {
        key();
        const std::string texture = line(ItemInfo::BLUR_TEXTURE_MAX, "trail texture length");
        // line has cut the text to BLUR_TEXTURE_MAX characters, so the field needs one byte more
        // than that for the terminator.
        std::memcpy(info_.blur_texture, texture.c_str(), texture.size() + 1);
        for (int32_t i = 0; i < n && !ended(); ++i)
          for (int a = 0; a < 3; ++a) {
            const float v = key_float();
            if (i < ItemInfo::BLUR_VERTICES) info_.blur_vertices[i][a] = v;
          }
      }
    } else if (is(k, "HasEmitter")) {
      // Any value but 0 is followed by a block for each of the EMITTERS places, used or not. An
      // unused one has the script name "NONE", stored as null, and its numbers are read all the
      // same.
      if (value() != 0)
        for (int e = 0; e < ItemInfo::EMITTERS; ++e) {
          key();
          const std::string script = line(ItemInfo::EMITTER_NAME_MAX, "particle script name length");
          info_.emitter_scripts[e] = Misc::equal_nocase(script.c_str(), "NONE") ? nullptr : kept(script);
          for (float& o : info_.emitter_offsets[e]) o = key_float();
          info_.emitter_angles[e] = key_float();
          info_.emitter_attach[e] = static_cast<uint8_t>(key_value() != 0);
        }
    } else if (is(k, "NeedCollision")) {
      info_.collision = saturate16(value());
    } else if (is(k, "CanTransparent")) {
      info_.can_be_transparent = flag();
    } else if (is(k, "ModifyCamera")) {
      info_.modifies_camera = flag();
    } else if (is(k, "HasAntiPortal")) {
      info_.has_anti_portal = flag();
    } else if (is(k, "SkipIntersectWithItem")) {
      info_.skip_intersect_with_item = flag();
    } else if (is(k, "AntiPortalPercentage")) {
      info_.anti_portal_percentage = saturate16(value());
    } else if (is(k, "EnlargeSceneSector")) {
      info_.enlarges_scene_sector = flag();
    } else if (is(k, "Pickable")) {
      // Kept as an 8-bit number, where flag would fold it to 0 or 1.
      info_.pickable = static_cast<uint8_t>(value());
    } else if (is(k, "ItemUsage")) {
      const std::string w = word();
      // Another word leaves the field as it was.
      if (is(w, "BOTH")) info_.item_usage = 0;
      if (is(w, "AI")) info_.item_usage = 1;
      if (is(w, "MAIN")) info_.item_usage = 2;
    } else if (is(k, "TerrainSound")) {
      info_.terrain_sound_name = kept(word());
      info_.terrain_sound_value = key_value();
    } else if (is(k, "Sound") || is(k, "Sound2") || is(k, "Sound3")) {
      const int n = is(k, "Sound") ? 0 : is(k, "Sound2") ? 1 : 2;
      info_.sound_names[n] = kept(word());
    } else if (is(k, "HasBoundingBox")) {
      info_.bounding_box = saturate16(value());
      // The box's numbers stand in the text only when the value before them is not 0.
      if (info_.bounding_box != 0)
        for (float& v : info_.box_values) v = key_float();
    } else if (is(k, "CollisionType")) {
      const std::string w = word();
      // The shape decides how many values follow: 4 for a sphere, 6 for a box and 5 for a
      // cylinder, read as whole numbers and stored as floats. Another word gives shape 0 and a
      // count of 0, so nothing is written through the cylinder pointer that it falls back to.
      info_.collision_shape = is(w, "Sphere") ? 1 : is(w, "Box3d") ? 2 : is(w, "Cylinder") ? 3 : 0;
      float* values = info_.collision_shape == 1   ? info_.sphere_values
                      : info_.collision_shape == 2 ? info_.box_shape_values
                                                   : info_.cylinder_values;
      const int n = info_.collision_shape == 1   ? 4
                    : info_.collision_shape == 2 ? 6
                    : info_.collision_shape == 3 ? 5
                                                 : 0;
      for (int i = 0; i < n; ++i) values[i] = static_cast<float>(key_value());
    } else if (is(k, "HasLight")) {
      info_.has_light = static_cast<uint8_t>(value());
      info_.light_kind = static_cast<uint8_t>(key_value());
      for (uint8_t& c : info_.light_colour) c = static_cast<uint8_t>(key_value());
      for (int a = 0; a < 2; ++a) {
        // The key itself carries the unit. "HD" for the first angle and "VD" for the second mean
        // degrees, turned into radians (90 becomes about 1.571); under another key the number is
        // taken as it stands.
        const std::string unit = word();
        const float v = text_.get_float();
        info_.light_angles[a] = is(unit, a == 0 ? "HD" : "VD") ? v * 3.14159265358979f / 180.0f : v;
      }
      for (float& o : info_.light_offset) o = key_float();
      for (float& v : info_.light_values) v = key_float();
      key();
      std::string mode = line(64, nullptr);
      if (!mode.empty()) mode.pop_back();
      info_.light_mode_name = kept(mode);
    } else if (is(k, "HasLight2d")) {
      info_.has_glow = static_cast<uint8_t>(value());
      info_.glow_size = key_value();
      for (float& o : info_.glow_offset) o = key_float();
    } else if (is(k, "RequiredLevel")) {
      info_.required_level = value();
    } else if (is(k, "EffectiveRequirementType")) {
      ItemRequirement r;
      r.effect = item_effect_code(word());
      r.base = key_value();
      r.step = key_value();
      key();
      const std::string d = word();
      // A word other than the two gives -1, which meets_requirements counts as met.
      r.direction = is(d, "BELOW") ? 0 : is(d, "OVER") ? 1 : -1;
      info_.requirements.push_back(r);
    } else if (is(k, "AdditionalEffectType")) {
      ItemEffect e;
      e.effect = item_effect_code(word());
      e.base = key_value();
      e.step = key_value();
      info_.additional_effects.push_back(e);
    } else if (is(k, "UsableUnit")) {
      info_.usable_unit_name = kept(word());
    } else if (is(k, "DetailDescriptionFilename")) {
      const std::string w = word();
      if (static_cast<int>(w.size()) > ItemInfo::DETAIL_FILE_MAX)
        warn("detail file name length", static_cast<long long>(w.size()), ItemInfo::DETAIL_FILE_MAX);
      // "none" leaves the field untouched. The precision in the format cuts a longer name to
      // DETAIL_FILE_MAX characters, after the warning above.
      if (!is(w, "none"))
        std::snprintf(info_.detail_file, sizeof info_.detail_file, "%.*s", ItemInfo::DETAIL_FILE_MAX,
                      w.c_str());
    } else if (is(k, "DetailDescriptionNation")) {
      const std::string w = word();
      if (static_cast<int>(w.size()) > ItemInfo::DETAIL_NATION_MAX)
        warn("detail nation length", static_cast<long long>(w.size()), ItemInfo::DETAIL_NATION_MAX);
      std::snprintf(info_.detail_nation, sizeof info_.detail_nation, "%.*s", ItemInfo::DETAIL_NATION_MAX,
                    w.c_str());
    } else if (is(k, "UniqueItem")) {
      info_.unique = static_cast<uint8_t>(value());
    } else if (is(k, "CanDrop")) {
      info_.can_drop = static_cast<uint8_t>(value());
    } else if (is(k, "CanSell")) {
      info_.can_sell = static_cast<uint8_t>(value());
    } else if (is(k, "CombineItem")) {
      // On the first pass this finds only items whose profiles were read earlier; one that comes
      // later gives 0. update reads CombineItem and ResultItem again once the table is complete.
      info_.combine_item = res_.find(word());
    } else if (is(k, "ResultItem")) {
      info_.result_item = res_.find(word());
    } else if (is(k, "HasPath")) {
      info_.has_path = static_cast<uint8_t>(value());
    } else if (is(k, "OpenWithInteract")) {
      info_.opens_on_interaction = static_cast<uint8_t>(value());
    } else if (is(k, "MessageName")) {
      info_.message_name = kept(line(256, nullptr));
    } else if (is(k, "ShowArmoryInterface")) {
      info_.shows_armoury = static_cast<uint8_t>(value());
    }
  }
}

}  // namespace

// Codes start at 1, so 0 is free for a null or unknown name. The word "NONE" is a name of the
// array like the others and gives 24, not 0.
int32_t item_effect_code(const char* name) {
  if (!name) return 0;
  for (int i = 0; i < 24; ++i)
    if (Misc::equal_nocase(name, effect_names[i])) return i + 1;
  return 0;
}

// The inverse of item_effect_code; a code outside 1..24 gives an empty text, not null.
const char* item_effect_name(int32_t code) {
  return code >= 1 && code <= 24 ? effect_names[code - 1] : "";
}

int32_t ItemInfo::value_at_level(int32_t level) const {
  return level_formula(level, min_level, main_effect_step, main_effect_base);
}

// Looks at the main effect, then at the additional ones in the order of the profile. The first
// match answers, so several entries of one effect are not added up. `out` is written only when the
// answer is true.
bool ItemInfo::effect_value(int32_t effect_code, int32_t level, int32_t& out) const {
  // The main effect is not matched on code 0, which is what an unknown DamageType is stored as.
  if (effect_code != 0 && effect_code == main_effect) {
    out = value_at_level(level);
    return true;
  }
  for (const ItemEffect& e : additional_effects)
    if (e.effect == effect_code) {
      out = level_formula(level, min_level, e.step, e.base);
      return true;
    }
  return false;
}

// Answers false at the first requirement the unit fails, and true for an item without
// requirements. Each threshold moves with the item's level by the requirement's own step, counted
// from the item's min_level.
bool ItemInfo::meets_requirements(int32_t level, const ItemUserValues& unit) const {
  for (const ItemRequirement& r : requirements) {
    if (r.direction != 0 && r.direction != 1) continue;  // no direction: met
    const int32_t threshold = level_formula(level, min_level, r.step, r.base);
    int32_t value = 0, amount = threshold;
    switch (r.effect) {
      case 1:
        value = unit.hit_points();
        // For hit points, and for energy below, the threshold is a percentage of the unit's
        // maximum: 30 with a maximum of 250 gives 30 x 250 / 100 = 75 points. The product is
        // formed in 64 bits.
        amount = saturate(int64_t(threshold) * unit.max_hit_points() / 100);
        break;
      case 2:
        value = unit.energy_points();
        amount = saturate(int64_t(threshold) * unit.max_energy_points() / 100);
        break;
      case 3:
      case 4:
      case 5:
      case 6:
        // These four stats, like the morale below, are compared with the threshold itself, not
        // with a percentage.
        value = unit.stat(r.effect);
        break;
      case 18:
        value = unit.troop_morale();
        break;
      default:
        continue;  // no test for this effect: met
    }
    // Both limits are inclusive: a value equal to the amount passes in either direction.
    if (r.direction == 0 && value > amount) return false;
    if (r.direction == 1 && value < amount) return false;
  }
  return true;
}

// Goes by the class code alone. Codes 5, 12 and 16, codes above 20 and the 0 of an unknown class
// answer false.
bool ItemInfo::has_world_object() const {
  switch (class_code) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case 17:
    case 18:
    case 19:
    case 20:
      return true;
    default:
      return false;
  }
}

// Slot 0 is the main model and slot n is part n, kept at index n - 1. A slot past the part count,
// or a part without a model of its own, falls back to the main model. model_id makes the same test
// and must go on doing so, or file and number would disagree.
const char* ItemInfo::model_file(int slot) const {
  if (slot >= 1 && slot <= part_count && part_models[slot - 1] && *part_models[slot - 1])
    return part_models[slot - 1];
  return main_model_file;
}

// A part's model is looked up, or added to the model table, at each call, while the main model's
// number was stored by the parser.
int32_t ItemInfo::model_id(int slot) const {
  if (slot >= 1 && slot <= part_count && part_models[slot - 1] && *part_models[slot - 1])
    return model_res.find_or_add(model_folder, part_models[slot - 1], 0);
  return main_model;
}

// Counts one more user of a slot; the first one acquires the slot's animation entry and model.
// Each call needs a matching release of the same slot. ref_count runs over all slots together and
// decides about the second model. Answers the slot's count, or 0 for a slot out of range.
int32_t ItemInfo::add_ref(int slot) {
  // A slot above the part count stands for the main model: a projectile shows its type at part 2
  // whatever parts the type has.
  if (slot < 0 || slot >= SLOTS) return 0;
  if (++part_refs[slot] == 1) {
    const int32_t m = model_id(slot);
    // Null for a number without a record; the reference is then counted, but no model is acquired.
    const ModelRecord* r = model_res[m];
    const bool animated = r && r->kind == 'A';
    // An animated model plays the entry of its folder's "ANIM\" and its file name; the slots of one
    // model share it.
    if (animated && part_animation_ids[slot] == 0) {
      for (int j = 0; j <= part_count && part_animation_ids[slot] == 0; ++j)
        if (j != slot && part_animation_ids[j] != 0 && model_id(j) == m)
          part_animation_ids[slot] = part_animation_ids[j];
      if (part_animation_ids[slot] == 0)
        part_animation_ids[slot] =
            data_imports.entry_find_or_add((std::string(r->dir) + "ANIM\\").c_str(), r->file);
    }
    // The number stays with the slot, so the search above runs once for it and release finds the
    // same entry. Both the entry and the load options come before the model's acquire, so that
    // they are in place when the model is taken.
    const int32_t entry = part_animation_ids[slot];
    if (entry) data_imports.entry_acquire(entry);
    if (r) {
      if (animated)
        model_res.set_load_options(m, 0, entry != 0 ? 1 : 0, saturate16(entry));
      else
        model_res.set_load_options(m, 0, 0, 0);
      model_res.acquire(m);
    }
  }
  // The second model belongs to the item as a whole: the first reference through any slot acquires
  // it, and the release that brings ref_count back to 0 gives it up.
  if (++ref_count == 1 && second_model) {
    model_res.set_load_options(second_model, 0, 0, 0);
    model_res.acquire(second_model);
  }
  return part_refs[slot];
}

// Undoes one add_ref of the same slot. Neither counter goes below 0, and the model and animation
// entry are given back when the slot's count reaches 0.
int32_t ItemInfo::release(int slot) {
  if (slot < 0 || slot >= SLOTS) return 0;
  if (ref_count > 0 && --ref_count == 0 && second_model) model_res.release(second_model);
  if (part_refs[slot] > 0 && --part_refs[slot] == 0) {
    // The model's number is worked out again, not remembered, so the slot must still name the
    // model that add_ref acquired.
    if (const int32_t m = model_id(slot)) model_res.release(m);
    // The entry number stays for the next reference.
    if (part_animation_ids[slot]) data_imports.entry_release(part_animation_ids[slot]);
  }
  return part_refs[slot];
}

// The answer lasts until deinit clears the pool and is never null: empty input or a failed add
// gives "", so callers may look at the first character at once.
const char* ItemRes::keep_text(const char* text, size_t n) {
  if (!text || n == 0) return "";
  // Texts are cut to their lines' limits, well below a pool block.
  const char* s = pool_.add(text, static_cast<int>(std::min<size_t>(n, LINE_BUFFER)));
  return s ? s : "";
}

void ItemRes::read_tables() {
  classes.clear();
  types.clear();
  // Without an open set both lists stay empty, and the classes and types of the profiles then read
  // as 0.
  if (!game_set.set_open) return;
  const auto read = [](Db& db, int row, int col, char* out, int max) {
    const DbFieldDesc* f = db.field_desc(col);
    const uint8_t* rec = db.record(row);
    out[0] = 0;
    // Positions count from 1, hence the - 1 below. A missing column or row leaves the text empty.
    if (!f || !rec || f->position < 1) return;
    // The width is held to max, so `out` needs max + 1 bytes, as code[9] has for 8.
    const int width = std::min(static_cast<int>(Db::desc_width(*f)), max);
    Misc::copy_trimmed(out, rec + f->position - 1, width);
  };
  // Both tables are the set's: a missing one is fatal, naming it, as every table of the set.
  if (Db* db = game_set.table("ITEMCLAS"))
    for (int i = 1; i <= db->rec_count(); ++i) {
      ClassEntry e;
      // A class's number is its row, counted from 1, and so is a type's. The codes tested by
      // number elsewhere, such as class 6 or type 37, therefore depend on the row order of these
      // tables.
      e.id = saturate16(i);
      read(*db, i, 0, e.code, 8);
      read(*db, i, 1, e.name, 32);
      classes.push_back(e);
    }
  if (Db* db = game_set.table("ITEMTYPE"))
    for (int i = 1; i <= db->rec_count(); ++i) {
      TypeEntry e;
      char code[9];
      read(*db, i, 0, code, 8);
      // Needs the classes read above; a code not among them gives class 0.
      e.class_id = find_class(code);
      e.id = saturate16(i);
      read(*db, i, 1, e.name, 32);
      types.push_back(e);
    }
}

// The order of the steps matters: the tables come before the profiles that refer to them, and the
// index comes last, since add sorts it anew for each record once it exists. Pack entries come
// before loose profiles and so get the lower numbers.
void ItemRes::init() {
  deinit();
  read_tables();
  Reslx pack;
  pack.open(PACK_PATH, 0, 0);
  for (int i = 1; i <= pack.entry_count(); ++i) {
    const ResPackEntry* entry = pack.entry(i);
    const std::string source = std::string(PACK_PATH) + " entry " + (entry ? entry->name : "?");
    const uint32_t size = pack.size(i);
    const uint8_t* data = pack.load(i);
    // An entry that has a size but does not load is fatal. One of size 0 goes on as an empty text
    // and still takes a record.
    if (!data && size) error_reporter.fatal("Error reading %s", source.c_str());
    add_profile(data, data ? size : 0, source.c_str());
  }
  pack.close();
  load_folder("ITEM\\");
  build_index();
  loaded = 1;
}

// The folder must end in a backslash, as file names are appended to it directly. A folder's own
// profiles are added before those of its subfolders, which settles their numbers.
void ItemRes::load_folder(const std::string& folder) {
  struct Walk {
    ItemRes& res;
    void run(const std::string& dir, int depth) {
      DirList files;
      files.scan((dir + "*.pro").c_str(), true);
      for (int i = 1; i <= files.count(); ++i) {
        const DirListEntry* e = files[i];
        if (e->is_folder) continue;
        const std::string path = dir + e->name;
        FileTxt text(path.c_str());
        ItemInfo info;
        res.parse_profile(text, info, path.c_str());
        res.add(info);
      }
      if (depth >= MAX_FOLDER_DEPTH) return;
      DirList folders;
      folders.scan((dir + "*").c_str(), true);
      for (int i = 1; i <= folders.count(); ++i) {
        const DirListEntry* e = folders[i];
        // Without the test for "." and ".." the walk would enter the same folders again down to
        // the depth limit, adding their profiles each time.
        if (!e->is_folder || !std::strcmp(e->name, ".") || !std::strcmp(e->name, "..")) continue;
        run(dir + e->name + "\\", depth + 1);
      }
    }
  };
  Walk{*this}.run(folder, 0);
}

int16_t ItemRes::add_profile(const uint8_t* text, uint32_t size, const char* source) {
  FileTxt reader(text, size);
  ItemInfo info;
  parse_profile(reader, info, source);
  return add(info);
}

void ItemRes::parse_profile(FileTxt& text, ItemInfo& info, const char* source) {
  ProfileParser(*this, text, info, source).run();
}

// Numbers are 16-bit and start at 1, so the table takes at most 32767 records; beyond that the
// item is left out and the answer is 0. The number is given here, to the stored copy, not to the
// caller's record.
int16_t ItemRes::add(const ItemInfo& info) {
  if (records_.size() >= size_t(INT16_MAX)) {
    error_reporter.warn("Item table full: %s left out", info.name);
    return 0;
  }
  records_.push_back(info);
  records_.back().id = int16_t(records_.size());
  // An index that exists is rebuilt at once, or find would not see the new name.
  if (index_built_) build_index();
  return records_.back().id;
}

void ItemRes::build_index() {
  index_.resize(records_.size());
  for (size_t i = 0; i < records_.size(); ++i) index_[i] = static_cast<int16_t>(i + 1);
  // The stable sort keeps items of equal name in the order of their numbers, so the binary search
  // in find answers the lowest of them, just as its linear search does.
  std::stable_sort(index_.begin(), index_.end(), [this](int16_t a, int16_t b) {
    return compare_nocase(records_[size_t(a - 1)].name, records_[size_t(b - 1)].name) < 0;
  });
  index_built_ = true;
}

int16_t ItemRes::find(const char* name) const {
  if (!name) return 0;
  // The parser already asks for items while init is still reading, before there is an index; the
  // records are then searched in order.
  if (!index_built_) {
    for (const ItemInfo& r : records_)
      if (compare_nocase(r.name, name) == 0) return r.id;
    return 0;
  }
  size_t lo = 0, hi = index_.size();
  // Closes in on the first place whose name is not below the one sought. With a, b, b, d and b
  // sought, mid is 2, 1 and 0, and lo ends at 1, the first b. The check after the loop tells a
  // match from a mere insertion place.
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (compare_nocase(records_[size_t(index_[mid] - 1)].name, name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < index_.size() && compare_nocase(records_[size_t(index_[lo] - 1)].name, name) == 0)
    return index_[lo];
  return 0;
}

int16_t ItemRes::find_class(const char* code) const {
  // An empty code is refused first, so it cannot match a table row whose code is blank.
  if (!code || !*code) return 0;
  for (const ClassEntry& c : classes)
    if (Misc::equal_nocase(c.code, code)) return c.id;
  return 0;
}

int16_t ItemRes::find_type(const char* name) const {
  if (!name || !*name) return 0;
  for (const TypeEntry& t : types)
    if (Misc::equal_nocase(t.name, name)) return t.id;
  return 0;
}

// A second pass for what the first could not resolve: the usable unit and the combine and result
// items. Each profile is parsed into a scratch record and matched to the real one by name. Only
// these three fields are copied, so the reference counts and animation numbers of items in use
// stay as they are.
void ItemRes::update(const std::function<int32_t(const char*)>& find_unit_type) {
  if (!loaded) return;
  // Only the pack's profiles are read again: a "*.pro" profile keeps the usable unit of the first
  // pass, when no unit type was loaded yet.
  if (!Misc::file_exists(PACK_PATH)) return;
  Reslx pack;
  pack.open(PACK_PATH, 0, 0);
  for (int i = 1; i <= pack.entry_count(); ++i) {
    const uint32_t size = pack.size(i);
    const uint8_t* data = pack.load(i);
    if (!data) continue;
    FileTxt reader(data, size);
    ItemInfo scratch;
    ProfileParser(*this, reader, scratch, nullptr).run();  // the first pass warned already
    if (ItemInfo* real = get(find(scratch.name))) {
      // Without a unit lookup or a unit name the field is left alone, while the two item links
      // below are overwritten even with 0.
      if (find_unit_type && scratch.usable_unit_name && scratch.usable_unit_name[0])
        real->usable_unit = static_cast<int16_t>(find_unit_type(scratch.usable_unit_name));
      real->combine_item = scratch.combine_item;
      real->result_item = scratch.result_item;
    }
  }
  pack.close();
}

// The records go together with the pool their texts point into, so a name taken from a record must
// not be used after this. Resetting index_built_ sends find back to the linear search for the next
// init.
void ItemRes::deinit() {
  records_.clear();
  index_.clear();
  index_built_ = false;
  classes.clear();
  types.clear();
  pool_.clear();
  loaded = 0;
}

// Gives the item lists access to the global table. The functions look into item_res when they are
// called, not when the lookup is made, so it may be created before the table is filled. An unknown
// type has the lowest level 0.
ItemLookup item_res_lookup() {
  ItemLookup lookup;
  lookup.find = [](const char* name) { return item_res.find(name); };
  lookup.min_level = [](int16_t type) -> int16_t {
    const ItemInfo* info = item_res[type];
    return info ? static_cast<int16_t>(info->min_level) : int16_t{0};
  };
  return lookup;
}
