// The sample-data builder's context: where the sources are, where the data goes, and the file
// writes of one run. Steps (step_list.inc) get it and write their files through it.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/build_data/bytes.h"

namespace build_data {

class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Builder {
 public:
  Builder(std::filesystem::path source_dir, std::filesystem::path out_dir, std::filesystem::path seed_dir);

  // Source files, relative to the sample folder ("sets/STD/HEADER.tbl").
  std::filesystem::path source_path(const std::string& rel) const { return source_dir_ / rel; }
  bool source_exists(const std::string& rel) const;
  std::string read_source(const std::string& rel) const;
  // Files (or, with `dirs`, folders) directly in a source folder, sorted by name; none when missing.
  std::vector<std::string> list_sources(const std::string& rel_dir, const std::string& ext = "",
                                        bool dirs = false) const;

  // Writes a data file; `data_path` is the game's path ("RESOURCE\STD.SET"). The same path twice
  // in one run fails.
  void write(const std::string& data_path, const Bytes& bytes);
  // Writes a seed for the fuzz target `fuzz_name` (no-op without a seed folder).
  void seed(const std::string& fuzz_name, const std::string& file_name, const Bytes& bytes);

  // A table image for the game set `set` (made by the last step, step_game_sets, together with the
  // tables of sample/sets/<set>/). An entry given twice fails.
  void add_set_table(const std::string& set, const std::string& entry, Bytes image);
  const std::map<std::string, std::map<std::string, Bytes>>& set_tables() const { return set_tables_; }

  // Every data file written so far, as relative paths with '/'.
  const std::set<std::string>& written() const { return written_; }
  const std::filesystem::path& out_dir() const { return out_dir_; }

 private:
  std::filesystem::path source_dir_, out_dir_, seed_dir_;
  std::set<std::string> written_;
  std::map<std::string, std::map<std::string, Bytes>> set_tables_;
};

// Reads and writes whole files, failing with a BuildError naming the file.
std::string read_whole_file(const std::filesystem::path& path);
// The text with every line ended by CR LF, as the game's text files are.
Bytes with_crlf(const std::string& text);
void write_whole_file(const std::filesystem::path& path, const Bytes& bytes);
// "RESOURCE\STD.SET" -> "RESOURCE/STD.SET"; rejects absolute paths and "..".
std::string data_rel_path(const std::string& data_path);

}  // namespace build_data
