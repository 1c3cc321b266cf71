/*
 * Lists the game set packs with their names and titles, and serves tables out of the one that is
 * open. scan fills sets and files_ in step, so that the same index means the same file in both.
 * find turns a name into a 1-based number, select opens the pack of that number, and table then
 * loads entries from it. scan borrows the same pack object to read the headers, so set_open, not
 * the state of pack, tells whether a set was selected.
 */
#include "foundation/game_set.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/dir_list.h"
#include "foundation/error_reporter.h"
#include "foundation/mem.h"
#include "foundation/misc.h"

GameSet game_set;

GameSet::~GameSet() {
  free();
}

void GameSet::init() {
  set_open = 0;
  scan();
  scanned = 1;
}

void GameSet::free() {
  // A second call ends here, so the destructor may follow an explicit free.
  if (!scanned) return;
  close_set();
  if (sets) mem_del(sets);
  sets = nullptr;
  set_count = 0;
  scanned = 0;
}

void GameSet::scan() {
  if (sets) mem_del(sets);
  sets = nullptr;
  files_.clear();
  DirList list;
  list.scan("RESOURCE\\*.SET", true);
  std::vector<std::string> files;
  for (int i = 1; list[i]; ++i) files.push_back(list[i]->name);
  // set_count is a signed 16-bit number; a longer list would not fit it.
  if (files.size() > 32767) files.resize(32767);
  set_count = static_cast<int16_t>(files.size());
  for (const std::string& f : files) files_.emplace_back(f, "");
  // The zero fill leaves each name empty until its header is read, and find passes over empty
  // names.
  sets = static_cast<GameSetInfo*>(mem_get_zero(sizeof(GameSetInfo) * (files.empty() ? 1 : files.size())));
  for (size_t i = 0; i < files.size(); ++i) {
    std::string path = "RESOURCE\\" + files[i];
    pack.open(path.c_str(), 0, 0);
    int entry = pack.find("HEADER");
    uint8_t* image = entry ? pack.load(entry) : nullptr;
    if (!image) {
      // Listed without a name, so that no one can select it.
      error_reporter.warn("Error Loading HEADER of %s", path.c_str());
      files_[i].second = entry ? "its HEADER entry cannot be read" : "it has no HEADER entry";
      continue;
    }
    std::string source = path + " HEADER";
    table_.open_image(image, pack.size(entry), 0, source.c_str());
    const uint8_t* rec = table_.record(1);
    // A record length of 69 makes len 68: 8 bytes of name and 60 of title. A shorter record leaves
    // the title cut or empty.
    uint32_t len = rec ? table_.record_length() - 1u : 0;
    if (rec) Misc::copy_trimmed(sets[i].name, rec, static_cast<int>(std::min<uint32_t>(len, 8)));
    if (len > 8)
      Misc::copy_trimmed(sets[i].title, rec + 8, static_cast<int>(std::min<uint32_t>(len - 8, 60)));
    table_.close();
    if (!sets[i].name[0])
      files_[i].second = rec ? "its HEADER entry names no set" : "its HEADER entry holds no record";
  }
}

int GameSet::find(const char* name) const {
  // Cleared first, so that a successful search leaves no old name behind for why_not_open.
  missing_.clear();
  for (int i = 0; i < set_count; ++i)
    if (sets[i].name[0] && !std::strcmp(sets[i].name, name)) return i + 1;
  missing_ = name;
  return 0;
}

std::string GameSet::why_not_open() const {
  if (missing_.empty()) return "no game set is open";
  const std::string file = missing_ + ".SET";
  std::string why = "no game set is named " + missing_;
  for (size_t i = 0; i < files_.size() && i < static_cast<size_t>(set_count); ++i) {
    const auto& [name, fault] = files_[i];
    // If ABC was looked for and ABC.SET is listed but its header names DEF, the message gives that
    // file and the name DEF.
    if (!Misc::equal_nocase(name.c_str(), file.c_str())) continue;
    return why + " (RESOURCE\\" + name + ": " +
           (fault.empty() ? std::string("its HEADER entry names the set ") + sets[i].name : fault) + ")";
  }
  return why + " (there is no RESOURCE\\" + file + ")";
}

void GameSet::select(int i) {
  // The 0 of a failed find ends here and leaves the current selection alone.
  if (i < 1 || i > set_count) return;
  current = static_cast<int16_t>(i);
  // The path comes from the name in the header, not from the listed file name, so the two must
  // agree for the pack to open.
  std::string path = std::string("RESOURCE\\") + sets[i - 1].name + ".SET";
  pack.open(path.c_str(), 0, 0);
  set_open = 1;
}

void GameSet::close_set() {
  table_.close();
  pack.close();
  set_open = 0;
}

Db* GameSet::table(const char* entry_name) {
  // With no set open the pack is not searched; entry stays 0 and takes the same failure path as an
  // entry that is not found.
  int entry = set_open ? pack.find(entry_name) : 0;
  uint8_t* image = entry ? pack.load(entry) : nullptr;
  if (!image) {
    // A failed request also closes the table handed out before.
    table_.close();
    if (std::strcmp(entry_name, "RELEASE") != 0) {
      const std::string why = !set_open ? why_not_open()
                              : entry   ? std::string(pack.file.name) + " " + entry_name + " cannot be read"
                                        : std::string(pack.file.name) + " has no such entry";
      error_reporter.fatal("Error Loading %s: %s", entry_name, why.c_str());
    }
    return nullptr;
  }
  std::string source = std::string(pack.file.name) + " " + entry_name;
  table_.open_image(image, pack.size(entry), 1, source.c_str());
  return &table_;
}
