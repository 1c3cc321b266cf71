/*
 * Keeps the voices of the loaded packs in one growing list, where a voice's place in the list
 * decides its sound id. Loading a pack reads the whole file, checks its index and appends one
 * voice per entry, but no wave; a voice fetches its own wave later through its load method.
 * Lookups go from pack and number to a sound id, and from a sound id back to the voice. Ids and
 * voice pointers hold until deinit empties the list.
 */
#include "script/dialog_voice_list.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "foundation/error_reporter.h"
#include "foundation/file.h"
#include "foundation/misc.h"
#include "media/sound_3d.h"
#include "media/sound_3d_buffer.h"

DialogVoiceList dialog_voice_list;

namespace {

constexpr size_t NAME_SIZE = 34;
constexpr size_t ENTRY_SIZE = NAME_SIZE + 4;

// Put together byte by byte, lowest first, so neither alignment nor the host's byte order matters:
// 01 02 00 00 gives 513.
uint32_t u32_at(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string pack_path(const std::string& pack) {
  return "RESOURCE\\" + pack + ".RES";
}

}  // namespace

namespace {

// Entries are appended while the checks run, so a failure can leave some behind;
// read_voice_pack_index clears them.
std::string read_index(const uint8_t* data, size_t size, std::vector<VoicePackEntry>& entries) {
  if (!data || size < 4) return "the file is shorter than its entry count";
  const uint64_t count = u32_at(data);
  // Computed in 64 bits so that a huge count cannot wrap past the size test. A count of 2 gives 4
  // + 3 * 38 = 118.
  const uint64_t index_end = 4 + (count + 1) * ENTRY_SIZE;
  if (index_end > size) return "its count of " + std::to_string(count) + " entries runs past the file";
  uint32_t previous = 0;
  for (uint64_t i = 0; i <= count; ++i) {
    const uint8_t* e = data + 4 + i * ENTRY_SIZE;
    const uint32_t offset = u32_at(e + NAME_SIZE);
    const std::string entry = "entry " + std::to_string(i + 1);
    // Offsets may repeat but never fall, which keeps the size subtraction below from going
    // negative.
    if (offset < index_end || offset > size || offset < previous)
      return entry + " has the offset " + std::to_string(offset) + ", outside the file's waves";
    previous = offset;
    // The extra last entry only supplies the end of the last wave; its name is not looked at.
    if (i == count) break;
    const void* end = std::memchr(e, 0, NAME_SIZE);
    const std::string name(reinterpret_cast<const char*>(e),
                           end ? static_cast<const uint8_t*>(end) - e : NAME_SIZE);
    if (!end) return entry + " has a name without an end";
    // Nine digits at most, so the number fits 32 bits: 999999999 is below 2147483647.
    bool digits = !name.empty() && name.size() <= 9;
    for (char c : name) digits = digits && c >= '0' && c <= '9';
    if (!digits) return entry + " is named \"" + name + "\", which is not a number";
    VoicePackEntry v;
    v.name = name;
    v.offset = offset;
    v.number = static_cast<int32_t>(std::strtol(name.c_str(), nullptr, 10));
    entries.push_back(std::move(v));
  }
  // After the loop `previous` holds the extra entry's offset. Offsets 118, 218 and 300 give two
  // waves of 100 and 82 bytes.
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i].size = (i + 1 < entries.size() ? entries[i + 1].offset : previous) - entries[i].offset;
  return {};
}

}  // namespace

std::string read_voice_pack_index(const uint8_t* data, size_t size, std::vector<VoicePackEntry>& entries) {
  entries.clear();
  std::string why = read_index(data, size, entries);
  if (!why.empty()) entries.clear();
  return why;
}

std::string voice_pack_of(const std::string& script_name) {
  // Without a "." the search gives npos and the whole name is returned.
  return script_name.substr(0, script_name.find('.'));
}

void DialogVoice::load() {
  // When no buffer is created the pointer stays null and the voice has no wave.
  loaded_buffer = sound_3d.create_buffer();
  if (!loaded_buffer) return;
  loaded_buffer->load_from_pack(pack_path(file_name).c_str(), upper(name).c_str(), 1);
}

const char* DialogVoice::format_file_name(std::span<const TxtArg>) {
  return file_name;
}

const char* DialogVoice::wave_name() {
  // file_name holds the pack's name; the entry's own number is in `name`.
  return file_name;
}

DialogVoiceList::~DialogVoiceList() {
  deinit();
}

int DialogVoiceList::load(const char* pack_name, const char* script_name) {
  const std::string pack = pack_name ? pack_name : "";
  if (pack.empty() || pack.find('/') != std::string::npos || pack.find('\\') != std::string::npos ||
      pack.find("..") != std::string::npos) {
    error_reporter.warn(
        "The script %s names the voice pack \"%s\", which is not a file of RESOURCE\\: no voices "
        "are loaded for it.",
        script_name, pack.c_str());
    return 0;
  }
  const std::string key = upper(pack);
  for (const std::string& p : packs_)
    if (p == key) return 0;
  const std::string path = pack_path(pack);
  if (!Misc::file_exists(path.c_str())) return 0;
  // Recorded before reading, so an unreadable or damaged pack is warned about once, not on each
  // call. A missing file is not recorded and is looked for again.
  packs_.push_back(key);
  File file;
  std::vector<uint8_t> image;
  bool read = file.open(path.c_str(), 0) != 0;
  if (read) {
    const int64_t size = file.size();
    image.resize(static_cast<size_t>(size > 0 ? size : 0));
    read = image.empty() || file.read(image.data(), image.size());
    file.close();
  }
  if (!read) {
    error_reporter.warn("The voice pack %s cannot be read: no voices are loaded from it.", path.c_str());
    return 0;
  }
  std::vector<VoicePackEntry> entries;
  const std::string why = read_voice_pack_index(image.data(), image.size(), entries);
  if (!why.empty()) {
    error_reporter.warn("The voice pack %s is damaged (%s): no voices are loaded from it.", path.c_str(),
                        why.c_str());
    return 0;
  }
  // A pack is added whole or not at all. The limit is 16383 voices, so the last id is 16385 +
  // 16382 = 32767, the highest an int16_t holds.
  if (voices_.size() + entries.size() > size_t(MAX_VOICES)) {
    error_reporter.warn(
        "The voice pack %s has more voices than the sound ids left: no voices are loaded from it.",
        path.c_str());
    return 0;
  }
  for (const VoicePackEntry& e : entries) {
    // Each voice is its own allocation, so pointers from operator[] survive the list growing.
    auto v = std::make_unique<DialogVoice>();
    // The id follows from the list size: the first voice gets 16385, the third 16387. Removing a
    // single voice would break the match with operator[].
    v->sound_id = static_cast<int16_t>(FIRST_ID + int32_t(voices_.size()));
    std::strncpy(v->name, e.name.c_str(), SoundInfo::NAME_SIZE);
    std::strncpy(v->file_name, pack.c_str(), SoundInfo::NAME_SIZE);
    v->gain = 1.0f;
    v->reference_distance = 10000.0f;
    v->max_distance = 15000.0f;
    v->rolloff = 1.0f;
    v->number = e.number;
    voices_.push_back(std::move(v));
  }
  return static_cast<int>(entries.size());
}

int32_t DialogVoiceList::find(const char* pack_name, int32_t number) const {
  if (!pack_name) return 0;
  for (const auto& v : voices_)
    if (v->number == number && Misc::equal_nocase(v->file_name, pack_name)) return v->sound_id;
  return 0;
}

int32_t DialogVoiceList::find_line(const char* pack_name, const char* key) const {
  // The digit test keeps out signs and blanks, which strtol would accept.
  if (!key || key[0] != '[' || !std::isdigit(static_cast<unsigned char>(key[1]))) return 0;
  return find(pack_name, static_cast<int32_t>(std::strtol(key + 1, nullptr, 10)));
}

DialogVoice* DialogVoiceList::operator[](int32_t sound_id) const {
  // Widened so that a very low id cannot overflow; 16384 gives -1 and so null.
  const int64_t at = int64_t(sound_id) - FIRST_ID;
  return at >= 0 && at < int64_t(voices_.size()) ? voices_[size_t(at)].get() : nullptr;
}

void DialogVoiceList::deinit() {
  // Buffers are released while the voices still exist. Clearing the packs as well lets the same
  // packs load again, with ids starting over at 16385.
  for (auto& v : voices_) v->release_buffer();
  voices_.clear();
  packs_.clear();
}
