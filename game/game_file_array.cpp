#include "game/game_file_array.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/error_reporter.h"
#include "game/save_file.h"
#include "platform/os/os_file.h"
#include "platform/os/os_path.h"

GameFileArray game_file_array;

void GameFileArray::init() {
  std::snprintf(folder, sizeof folder, "%s", save_file::FOLDER);
  const os::Path path = os::Path::data("SAVE");
  if (!os::is_folder(path) && !os::make_folder(path))
    error_reporter.note("Cannot create the folder SAVE: %s", os::last_file_error().c_str());
  scan(folder, 0);
}

void GameFileArray::deinit() {
  while (!slots_.empty()) slots_.pop_back();
}

void GameFileArray::renumber() {
  for (size_t i = 0; i < slots_.size(); ++i) slots_[i]->slot_number = static_cast<int16_t>(i + 1);
}

void GameFileArray::scan(const char* folder_name, int relative) {
  const std::string name = folder_name ? folder_name : "";
  if (relative) {
    std::string next = folder;
    const std::string& step = name;
    if (step == ".\\") {
    } else if (step == "..\\") {
      // Going up stops at "SAVE\": saves stay inside it.
      if (next.size() > std::strlen(save_file::FOLDER)) {
        next.pop_back();
        next.resize(next.find_last_of('\\') + 1);
      }
    } else {
      std::string sub = step;
      if (!sub.empty() && sub.back() == '\\') sub.pop_back();
      std::string reason;
      if (!save_file::name_ok(sub, &reason)) {
        error_reporter.note("The save folder %s%s is refused: %s", folder, step.c_str(), reason.c_str());
        return;
      }
      next += sub + "\\";
    }
    scan(next.c_str(), 0);
    return;
  }
  deinit();
  std::vector<os::DirEntry> listed = os::find_files(name + "*.SAV");
  for (size_t i = listed.size(); i-- > 0;) {
    if (listed[i].is_folder) continue;
    const std::string path = name + listed[i].name;
    if (add(path.c_str()) < 0) {
      // A file that is not a usable save is left out of the list, so it cannot be chosen to load,
      // and leaves no message; one whose header cannot be read is named on the error output.
      if (message[0]) error_reporter.note("Saved game %s left out: its header cannot be read", path.c_str());
      del(size());
      clear_message();
    }
  }
  std::snprintf(folder, sizeof folder, "%s", name.c_str());
  sort_by_time();
}

int16_t GameFileArray::add(const char* path) {
  auto slot = std::make_unique<GameFile>();
  int ok = 1;
  if (path) {
    slot->set_path(path);
    ok = slot->read_info();
  } else {
    slot->init_empty();
  }
  slots_.push_back(std::move(slot));
  const int16_t n = static_cast<int16_t>(slots_.size());
  slots_.back()->slot_number = n;
  return ok ? n : static_cast<int16_t>(-n);
}

void GameFileArray::del(int n) {
  if (n < 1 || n > size()) return;
  slots_[static_cast<size_t>(n - 1)]->deinit();
  slots_.erase(slots_.begin() + (n - 1));
  renumber();
}

GameFile* GameFileArray::find(const char* name) const {
  if (!name) return nullptr;
  for (size_t i = slots_.size(); i-- > 0;)
    if (os::equal_no_case(slots_[i]->path, name)) return slots_[i].get();
  if (std::strchr(name, '\\')) return nullptr;
  for (size_t i = slots_.size(); i-- > 0;) {
    const char* slash = std::strrchr(slots_[i]->path, '\\');
    if (slash && os::equal_no_case(slash + 1, name)) return slots_[i].get();
  }
  return nullptr;
}

std::string GameFileArray::new_file_name(const char* prefix, int automatic) const {
  char name[TEXT_SIZE];
  if (automatic) {
    for (int i = 0; i < AUTO_NAMES; ++i) {
      std::snprintf(name, sizeof name, "_AUTO%03d.SAV", i);
      if (!find(name)) return std::string(folder) + name;
    }
    // All fifteen exist: the oldest is replaced (the first of equal times stays the candidate).
    const GameFile* oldest = nullptr;
    for (int i = 0; i < AUTO_NAMES; ++i) {
      std::snprintf(name, sizeof name, "_AUTO%03d.SAV", i);
      const GameFile* slot = find(name);
      if (!oldest || slot->saved_time < oldest->saved_time) oldest = slot;
    }
    return oldest->path;
  }
  std::string reason;
  const std::string text = prefix ? prefix : "";
  // The prefix is part of a file name: it may be empty, but never leads out of "SAVE\".
  if (!text.empty() && !save_file::name_ok(text, &reason)) {
    error_reporter.note("The save name %s is refused: %s", text.c_str(), reason.c_str());
    return {};
  }
  for (int j = 0;; ++j) {
    std::snprintf(name, sizeof name, "%s%s%04d.SAV", save_file::FOLDER, text.c_str(), j);
    if (j == MANUAL_LAST || !os::file_exists(os::Path::data(name))) return name;
  }
}

void GameFileArray::sort_by_time() {
  std::stable_sort(slots_.begin(), slots_.end(),
                   [](const auto& a, const auto& b) { return a->saved_time > b->saved_time; });
  renumber();
}

void GameFileArray::set_message(const char* text) {
  if (message[0]) return;
  std::snprintf(message, sizeof message, "%s", text ? text : "");
}

GameFile* GameFileArray::autosave() {
  const std::string name = new_file_name(nullptr, 1);
  const int16_t n = add(nullptr);
  GameFile* slot = (*this)[n];
  slot->set_path(name.c_str());
  const int saved = slot->save();
  // A failed save leaves nothing behind: save_file::replace never puts a partial file in place.
  scan(".\\", 1);
  return saved ? find(name.c_str()) : nullptr;
}
