/*
 * Carries the file traffic of one build run: sources are read relative to one folder and data
 * files are written below another. Builder::write normalises the path with data_rel_path, claims
 * it in written_ and only then passes the bytes to write_whole_file. Table images are not written
 * here but stay in set_tables_ until a later step fetches them.
 */
#include "tools/build_data/builder.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

namespace build_data {

namespace fs = std::filesystem;

// Dropping a trailing CR first keeps CR LF input from becoming CR CR LF. A last line without a
// line end gains one, while empty text stays empty.
Bytes with_crlf(const std::string& text) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out += line + "\r\n";
  }
  return Bytes(out.begin(), out.end());
}

std::string read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BuildError("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_whole_file(const fs::path& path, const Bytes& bytes) {
  // The error code is not checked here: if the folder could not be made, opening the file below
  // fails and is reported as "cannot write".
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // Only replace a file whose bytes differ, so that unchanged data keeps its time stamp.
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      Bytes old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (old == bytes) return;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw BuildError("cannot write " + path.string());
}

std::string data_rel_path(const std::string& data_path) {
  std::string rel = data_path;
  // Backslashes are turned first, so that a leading '\' is rejected as absolute just like '/', and
  // ".." is found between either kind of separator.
  std::replace(rel.begin(), rel.end(), '\\', '/');
  if (rel.empty() || rel[0] == '/') throw BuildError("bad data path " + data_path);
  for (const auto& part : fs::path(rel))
    if (part == ".." || part == ".") throw BuildError("bad data path " + data_path);
  return rel;
}

Builder::Builder(fs::path source_dir, fs::path out_dir, fs::path seed_dir)
    : source_dir_(std::move(source_dir)), out_dir_(std::move(out_dir)), seed_dir_(std::move(seed_dir)) {}

bool Builder::source_exists(const std::string& rel) const {
  return fs::exists(source_dir_ / rel);
}

std::string Builder::read_source(const std::string& rel) const {
  return read_whole_file(source_dir_ / rel);
}

std::vector<std::string> Builder::list_sources(const std::string& rel_dir, const std::string& ext,
                                               bool dirs) const {
  std::vector<std::string> names;
  std::error_code ec;
  fs::path dir = source_dir_ / rel_dir;
  if (!fs::is_directory(dir, ec)) return names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (dirs ? !entry.is_directory() : !entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] == '.') continue;
    if (!ext.empty() && entry.path().extension() != ext) continue;
    names.push_back(name);
  }
  // The directory iterator gives no fixed order; sorting keeps the output the same on every
  // machine.
  std::sort(names.begin(), names.end());
  return names;
}

void Builder::write(const std::string& data_path, const Bytes& bytes) {
  std::string rel = data_rel_path(data_path);
  // The set holds the normalised path, so "A\B" and "A/B" count as the same file.
  if (!written_.insert(rel).second) throw BuildError("data file written twice: " + data_path);
  write_whole_file(out_dir_ / rel, bytes);
}

void Builder::add_set_table(const std::string& set, const std::string& entry, Bytes image) {
  // emplace leaves an existing entry untouched and returns false, which exposes the duplicate.
  if (!set_tables_[set].emplace(entry, std::move(image)).second)
    throw BuildError("table " + entry + " of the set " + set + " given twice");
}

void Builder::seed(const std::string& fuzz_name, const std::string& file_name, const Bytes& bytes) {
  if (seed_dir_.empty()) return;
  write_whole_file(seed_dir_ / fuzz_name / file_name, bytes);
}

}  // namespace build_data
