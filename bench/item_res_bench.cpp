// The item types of the sample data: loading them (pack and loose profiles) against reading the
// same files' bytes without parsing; every game-data table (the set's tables, the item types and
// the drop, sale and grass lists) against reading their files' bytes; and 1,000,000 lookups by name in the
// table's name index against a hash map of the same names (goal: within 3x of the hash map).
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "data/drop_item_res.h"
#include "data/grass_res.h"
#include "data/item_res.h"
#include "data/level_res.h"
#include "data/music_res.h"
#include "data/nation_res.h"
#include "data/race_res.h"
#include "data/s_date_res.h"
#include "data/sell_item_res.h"
#include "foundation/game_set.h"

namespace {

namespace fs = std::filesystem;

constexpr int LOOKUPS = 1000000;

fs::path data_dir() {
  if (const char* env = std::getenv("TESS_DATA_DIR")) return env;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "data";
}

// The files the table reads: the pack and every "*.pro" below ITEM.
std::vector<fs::path> item_files() {
  std::vector<fs::path> files = {"ITEM/ITEM.RES"};
  for (const auto& e : fs::recursive_directory_iterator("ITEM"))
    if (e.is_regular_file() && e.path().extension() == ".pro") files.push_back(e.path());
  return files;
}

// Reads each file whole; answers the bytes read.
size_t read_all(const std::vector<fs::path>& files) {
  size_t bytes = 0;
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes += all.size();
    benchmark::DoNotOptimize(all.data());
  }
  return bytes;
}

void BM_ReadItemFiles(benchmark::State& state) {
  const std::vector<fs::path> files = item_files();
  size_t bytes = 0;
  for (auto _ : state) bytes += read_all(files);
  state.counters["bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_ReadItemFiles)->Unit(benchmark::kMicrosecond);

// Every file the game-data tables read: the game set (its tables), the item files and the lists.
void BM_ReadTableFiles(benchmark::State& state) {
  std::vector<fs::path> files = item_files();
  for (const char* f : {"RESOURCE/STD.SET", "ITEM/DROPITEM.RES", "ITEM/SELLITEM.RES", "ITEM/DYNGRASS.RES"})
    files.emplace_back(f);
  size_t bytes = 0;
  for (auto _ : state) bytes += read_all(files);
  state.counters["bytes"] = double(bytes) / double(state.iterations());
}
BENCHMARK(BM_ReadTableFiles)->Unit(benchmark::kMicrosecond);

// The tables as start-up loads them, in its order, and freed.
void BM_LoadGameTables(benchmark::State& state) {
  game_set.init();
  const int set = game_set.find("STD");
  if (!set) state.SkipWithError("no game set STD in the sample data");
  game_set.select(set);
  for (auto _ : state) {
    music_res.init();
    s_date_res.init();
    race_res.init();
    nation_res.init();
    item_res.init();
    drop_item_res.init(item_res_lookup());
    sell_item_res.init(item_res_lookup());
    grass_res.init();
    level_res.init();
    item_res.update();
    benchmark::DoNotOptimize(item_res.count() + nation_res.count() + drop_item_res.count());
    level_res.deinit();
    grass_res.deinit();
    sell_item_res.deinit();
    drop_item_res.deinit();
    item_res.deinit();
    nation_res.deinit();
    race_res.deinit();
    s_date_res.deinit();
    music_res.deinit();
  }
  game_set.free();
}
BENCHMARK(BM_LoadGameTables)->Unit(benchmark::kMicrosecond);

void BM_LoadItemRes(benchmark::State& state) {
  for (auto _ : state) {
    ItemRes res;
    res.init();
    res.update();
    if (res.count() == 0) state.SkipWithError("no item types in the sample data");
    benchmark::DoNotOptimize(res.count());
  }
}
BENCHMARK(BM_LoadItemRes)->Unit(benchmark::kMicrosecond);

std::vector<std::string> sample_names() {
  ItemRes res;
  res.init();
  std::vector<std::string> names;
  for (int id = 1; id <= res.count(); ++id) names.emplace_back(res[id]->name);
  return names;
}

void BM_ItemResFind(benchmark::State& state) {
  ItemRes res;
  res.init();
  std::vector<std::string> names = sample_names();
  int64_t found = 0;
  for (auto _ : state)
    for (int i = 0; i < LOOKUPS; ++i) found += res.find(names[size_t(i) % names.size()].c_str());
  if (found == 0) state.SkipWithError("names not found");
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_ItemResFind)->Unit(benchmark::kMillisecond);

// The same case-ignoring lookup through a hash map of folded names.
void BM_HashMapFind(benchmark::State& state) {
  const std::vector<std::string> names = sample_names();
  std::unordered_map<std::string, int> map;
  std::string key;
  const auto fold = [&key](const std::string& s) -> const std::string& {
    key.assign(s);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
  };
  for (size_t i = 0; i < names.size(); ++i) map.emplace(fold(names[i]), int(i + 1));
  int64_t found = 0;
  for (auto _ : state)
    for (int i = 0; i < LOOKUPS; ++i) {
      const auto it = map.find(fold(names[size_t(i) % names.size()]));
      found += it == map.end() ? 0 : it->second;
    }
  if (found == 0) state.SkipWithError("names not found");
  benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_HashMapFind)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  fs::current_path(data_dir());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_ratio("item load", "BM_LoadItemRes", "BM_ReadItemFiles");
  reporter.print_ratio("table load", "BM_LoadGameTables", "BM_ReadTableFiles");
  reporter.print_ratio("item find", "BM_ItemResFind", "BM_HashMapFind");
  benchmark::Shutdown();
  return 0;
}
