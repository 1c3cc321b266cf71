// The game set "STD" written with chosen tables into a fresh folder and opened, for the tests of the
// readers of game-set tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/game_set.h"
#include "platform/os/os_path.h"
#include "tests/support/test_support.h"
#include "tools/build_data/game_set_writer.h"

inline build_data::DbTable db_table(std::vector<build_data::DbField> fields,
                                    std::vector<std::vector<std::string>> rows) {
  build_data::DbTable t;
  t.fields = std::move(fields);
  t.rows = std::move(rows);
  return t;
}

class StdSetFolder {
 public:
  ~StdSetFolder() { close(); }
  // Writes the set with these tables and opens it, the folder being the working one.
  void open(std::vector<std::pair<std::string, build_data::DbTable>> tables) {
    close();
    dir_ = std::make_unique<TempDir>();
    std::vector<build_data::PackEntry> entries = {
        {"HEADER", build_data::write_db(build_data::game_set_header("STD", "Standard"))}};
    for (auto& [name, t] : tables) entries.push_back({name, build_data::write_db(t)});
    const build_data::Bytes pack = build_data::write_game_set(entries);
    write_file(dir_->path() / "RESOURCE" / "STD.SET", std::string(pack.begin(), pack.end()));
    cwd_ = std::make_unique<ScopedCwd>(dir_->path());
    os::Path::forget_listings();
    game_set.init();
    game_set.select(game_set.find("STD"));
    ASSERT_EQ(game_set.set_open, 1);
  }
  void close() {
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
  }
  const TempDir& dir() const { return *dir_; }

 private:
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<ScopedCwd> cwd_;
};
