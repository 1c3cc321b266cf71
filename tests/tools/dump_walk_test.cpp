// tess_dump walk on the sample world's walk area: its counts, its polygons and a drawing; and
// the clear refusal of a missing or damaged file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "physics/path_space.h"
#include "tests/support/test_support.h"
#include "tests/tools/run_tool.h"

namespace {

namespace fs = std::filesystem;

// Quotes a path for the shell, so blanks and backslashes reach the tool unchanged. The path must
// not hold a single quote, which would end the quoting early.
std::string q(const fs::path& p) {
  std::string quoted = "'";
  quoted += p.string();
  quoted += '\'';
  return quoted;
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(DumpWalkTest, ShowsTheSampleWalkAreaAndDrawsIt) {
  // What the game reads from the same file.
  PathSpace space;
  {
    // The map path is relative to the sample data, so the working directory is changed just for
    // this load.
    ScopedCwd cwd(sample_data_dir());
    ASSERT_EQ(space.load("MAP\\sample.pfd"), 1);
  }
  // Guards the comparisons below, which an empty area could meet with nothing drawn.
  ASSERT_GT(space.polygon_count(), 10);
  TempDir dir;
  int code = -1;
  const std::string out = run(q(bin_dir() / "tess_dump") + " -C " + q(sample_data_dir()) + " walk --svg " +
                                  q(dir / "walk.svg") + " 'MAP\\sample.pfd'",
                              code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("0 names, " + std::to_string(space.point_count()) + " points, " +
                     std::to_string(space.polygon_count()) + " polygons (0 narrow, 0 blocked)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("height grid 7 x 5 cells of 2000 x 2000 units, 0 detail grids"), std::string::npos)
      << out;
  // The leading newline counts only lines that begin with the word, not the "polygons" of the
  // summary.
  EXPECT_EQ(count_of(out, "\npolygon "), size_t(space.polygon_count()));
  const std::string svg = read_file(dir / "walk.svg");
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_EQ(count_of(svg, "class=\"polygon\""), size_t(space.polygon_count()));
  int links = 0, walls = 0;
  // Each side of a polygon has a neighbour slot, and an empty slot is a wall.
  for (const auto& p : space.polygons) {
    for (const PathPolygon* n : p->neighbours) {
      links += n != nullptr;
      walls += n == nullptr;
    }
  }
  // Two joined polygons each list the other, but the link is drawn once: 4 filled slots make 2
  // links.
  EXPECT_EQ(count_of(svg, "class=\"link\""), size_t(links / 2));
  EXPECT_EQ(count_of(svg, "class=\"wall\""), size_t(walls));
}

TEST(DumpWalkTest, MissingAndDamagedFilesAreNamed) {
  TempDir dir;
  // The explicit length keeps the zero bytes. "AB" is a separate literal because A and B would
  // otherwise be read as further digits of the \x00 escape.
  write_file(dir / "BAD.PFD", std::string("\x01\x00\x00\x00\x05\x00"
                                          "AB",
                                          8));
  struct Case {
    const char* command;
    int code;
    const char* text;
  } cases[] = {
      {" walk NONE.PFD", 1, "tess_dump: no walk area NONE.PFD\n"},
      {" walk BAD.PFD", 254, "Invalid walk area file BAD.PFD: name 1 ends past the end of the file"},
      {" walk", 2, "usage: tess_dump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    int code = -1;
    // The command follows the quoted folder directly, so each one in the table begins with a
    // blank.
    const std::string out = run(
        "SDL_VIDEODRIVER=offscreen " + q(bin_dir() / "tess_dump") + " -C " + q(dir.path()) + c.command, code);
    EXPECT_EQ(code, c.code) << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << out;
  }
}

}  // namespace
