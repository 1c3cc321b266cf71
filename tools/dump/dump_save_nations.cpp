// tess_dump save-nations FILE: the nations of a saved game, as the game reads them back.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/byte_io.h"
#include "foundation/file.h"
#include "foundation/misc.h"
#include "game/game_file.h"
#include "game/save_section.h"
#include "game/save_stream.h"
#include "nations/nation_array.h"
#include "nations/nations_report.h"
#include "tools/dump/dump_commands.h"

namespace {

// Where each section's bytes start: after its marker record (u16 length 4, the marker word).
std::vector<size_t> section_starts(const std::vector<uint8_t>& data) {
  // A match needs all 6 bytes of the record inside the file. With a marker at offset 100, the
  // section starts at 106; adding 5 here and 1 in the loop header resumes the search at 106, so
  // the bytes of one marker are not tested again.
  std::vector<size_t> starts;
  for (size_t i = GameFile::HEADER_SIZE; i + 6 <= data.size(); ++i)
    if (bytes::get_u16(&data[i]) == 4 && bytes::get_u32(&data[i + 2]) == GameFile::MARKER) {
      starts.push_back(i + 6);
      i += 5;
    }
  return starts;
}

}  // namespace

int dump_save_nations(int argc, char** argv) {
  if (argc != 1) return 2;
  const std::string path = argv[0];
  File file;
  if (!Misc::file_exists(path.c_str()) || !file.open(path.c_str(), 0)) {
    std::fprintf(stderr, "tess_dump: cannot open %s\n", path.c_str());
    return 1;
  }
  const int64_t size = file.size();
  // A size of zero or less gives an empty buffer. The read is then skipped and counts as done, so
  // an empty file isn't reported as a read error.
  std::vector<uint8_t> data(static_cast<size_t>(size > 0 ? size : 0));
  const bool read = data.empty() || file.read(data.data(), data.size());
  file.close();
  if (!read) {
    std::fprintf(stderr, "tess_dump: cannot read %s\n", path.c_str());
    return 1;
  }
  const std::vector<size_t> starts = section_starts(data);
  const size_t n = static_cast<size_t>(section_number(SaveSection::nations));
  // Section numbers count from 1, so section n needs at least n markers, and its start is at index
  // n - 1.
  if (starts.size() < n) {
    std::fprintf(stderr, "tess_dump: %s holds no nations section\n", path.c_str());
    return 1;
  }
  const size_t begin = starts[n - 1];
  // The reader gets everything from the section's start to the end of the file, not just this
  // section.
  SaveReader r(data.data() + begin, data.size() - begin, true);
  const int ok = nation_array.read(r);
  if (ok) std::fputs(nations_report(nation_array).c_str(), stdout);
  // Cleared after a failed read too; the error text below comes from the reader, not the array.
  nation_array.deinit();
  if (!ok) {
    std::fprintf(stderr, "tess_dump: %s: the nations cannot be read: %s\n", path.c_str(), r.error().c_str());
    return 1;
  }
  return 0;
}
