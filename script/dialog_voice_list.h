// The dialog voices (global `dialog_voice_list`): the recorded lines of the scenario's scripts, read
// from the voice pack "RESOURCE\" + pack name + ".RES" that each script with dialog texts has. A
// voice is played under its sound id above 16384, which stays the same for the scenario's life;
// its wave is loaded on first play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/sound_info.h"

class DialogVoice : public SoundInfo {
 public:
  // Loads the wave: the entry of the voice's name from its pack.
  void load() override;
  const char* format_file_name(std::span<const TxtArg> args) override;
  const char* wave_name() override;

  int32_t number = 0;
};

// One entry of a voice pack's index.
struct VoicePackEntry {
  std::string name;
  uint32_t offset = 0;
  uint32_t size = 0;
  int32_t number = 0;
};

// Reads the index of a voice pack image: a u32 count, count + 1 entries of a 34-byte name and a u32
// offset, then the waves. Answers "" with the entries, or what is wrong (naming the entry).
std::string read_voice_pack_index(const uint8_t* data, size_t size, std::vector<VoicePackEntry>& entries);

class DialogVoiceList {
 public:
  static constexpr int32_t FIRST_ID = 16385;
  static constexpr int32_t MAX_VOICES = 32767 - FIRST_ID + 1;

  DialogVoiceList() = default;
  ~DialogVoiceList();
  DialogVoiceList(const DialogVoiceList&) = delete;
  DialogVoiceList& operator=(const DialogVoiceList&) = delete;

  // Appends the voices of the pack; a pack loaded before adds nothing, a missing one is skipped. A
  // name that would leave "RESOURCE\" or a damaged pack is refused with a warning naming
  // `script_name` or the pack. Answers the number of voices added.
  int load(const char* pack_name, const char* script_name = "");
  // The sound id of voice `number` of the pack, 0 when none.
  int32_t find(const char* pack_name, int32_t number) const;
  // The voice of a dialog line key ("[12" names line 12), 0 when none.
  int32_t find_line(const char* pack_name, const char* key) const;
  // The voice of a sound id above 16384, null when none.
  DialogVoice* operator[](int32_t sound_id) const;
  // Releases every wave and forgets every voice and pack.
  void deinit();
  int count() const { return static_cast<int>(voices_.size()); }

 private:
  std::vector<std::unique_ptr<DialogVoice>> voices_;
  std::vector<std::string> packs_;  // upper case
};

// The pack name of a script: its name up to the first ".".
std::string voice_pack_of(const std::string& script_name);

extern DialogVoiceList dialog_voice_list;
