// The particle script index (global `particle_emitter_res`): one record per file
// "SCRIPT\PSCRIPT\*.txt", numbered from 1 in the order of the names sorted without regard to case,
// so that a number means the same script on every machine. A script is read and compiled the first
// time it is loaded; its compiled template emitter then stays until deinit. Effects are instances
// of a template that share its sequences.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ParticleEmitter;

class ParticleEmitterRes {
 public:
  static constexpr int FILE_NAME_MAX = 33;  // characters of a script's file name
  static constexpr uint32_t WORK_BUFFER_SIZE = 65536;

  struct Record {
    char file_name[FILE_NAME_MAX + 1] = {};
    int16_t recno = 0;
    std::unique_ptr<ParticleEmitter> system;  // null until first loaded
    uint8_t failed = 0;                       // its compile failed: it is never compiled again
  };

  ParticleEmitterRes();
  ~ParticleEmitterRes();
  ParticleEmitterRes(const ParticleEmitterRes&) = delete;
  ParticleEmitterRes& operator=(const ParticleEmitterRes&) = delete;

  // Frees any previous index and its compiled scripts, then lists the folder once. A file name
  // longer than FILE_NAME_MAX is left out with a warning naming it.
  void init();
  // Destroys every compiled script and empties the index.
  void deinit();

  // The record number of the script whose file name equals `name` (extension included, case
  // ignored), 0 when none; with `load` the script is loaded first.
  int32_t find(const char* name, bool load);
  // Reads and compiles record n once. A script that does not compile is reported once, naming it,
  // and answers false from then on without being read again.
  bool load(int32_t n);

  // Record n, null outside 1..count.
  const Record* record(int32_t n) const {
    return n >= 1 && n <= count() ? &records_[static_cast<size_t>(n - 1)] : nullptr;
  }
  // The compiled template of record n; null when it is not loaded or failed to compile.
  ParticleEmitter* operator[](int32_t n) const;
  int32_t count() const { return static_cast<int32_t>(records_.size()); }

  // The index order of a folder's names: sorted without regard to case, names that differ only in
  // case by their bytes, so that any listing order gives the same numbers.
  static void sort_names(std::vector<std::string>& names);

  uint8_t loaded = 0;

 private:
  std::vector<Record> records_;
  std::vector<char> work_;  // the reading buffer of scripts that fit it, made on first use
};

extern ParticleEmitterRes particle_emitter_res;
