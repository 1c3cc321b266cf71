// The fragment linker: fragment and constant ids, the joined shader, register assignment, link
// faults, and loading the engine's fragment files from the data folder.
#include "platform/shaderlink/shader_linker.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/os_path.h"
#include "tests/support/test_support.h"

namespace {

// "light" reads the r_pos that "position" writes, so it links only after it. Both of its constants
// are indexed, which gives each use of the fragment in a shader a register of its own.
const char* const library_a =
    "nvo 1\n"
    "fragment position\n"
    "input v0\n"
    "writes r_pos\n"
    "code\n"
    "  r_pos = vec4(v0.xyz, 1.0);\n"
    "end\n"
    "fragment light\n"
    "reads r_pos\n"
    "writes r_light\n"
    "constant c_light_position indexed\n"
    "constant c_light_colour indexed\n"
    "code\n"
    "  r_light += $c_light_colour * dot(r_pos, $c_light_position);\n"
    "end\n";

// "fog" has a plain constant that takes one register, and it needs r_pos as well. "table" reads no
// temporary, so it can be linked alone.
const char* const library_b =
    "nvo 1\n"
    "fragment fog\n"
    "reads r_pos\n"
    "constant c_fog\n"
    "code\n"
    "  oFog = dot(r_pos, $c_fog);\n"
    "end\n"
    "fragment table\n"
    "constant c_table\n"
    "code\n"
    "  oD0 = $c_table;\n"
    "end\n";

// A fresh linker for each test or case, with both libraries added in a fixed order, so fragments
// and constants are each numbered 1 to 4. It owns the raw pointer and releases it once at the end,
// so it must not be copied.
struct Linker {
  ShaderLinker* l = ShaderLinker::create(ShaderLinker::VERSION, 1);
  Linker() {
    EXPECT_EQ(l->add_fragments(library_a, strlen(library_a), "a.nvo"), ShaderLinker::OK) << l->last_error();
    EXPECT_EQ(l->add_fragments(library_b, strlen(library_b), "b.nvo"), ShaderLinker::OK) << l->last_error();
  }
  ~Linker() { l->release(); }
  uint32_t id(const char* name) {
    uint32_t v = 0;
    EXPECT_EQ(l->get_fragment_id(name, &v), ShaderLinker::OK) << name;
    return v;
  }
  // Two negative answers are kept apart: -2 from this helper means the linker does not know the
  // name, while -1 comes from the linker for a constant that has no register at that element.
  int32_t reg(const char* constant, uint32_t element) {
    uint32_t cid = 0;
    if (l->get_constant_id(constant, &cid) != ShaderLinker::OK) return -2;
    int32_t r = 0;
    EXPECT_EQ(l->get_constant_register(cid, element, &r), ShaderLinker::OK);
    return r;
  }
  // The id list is passed without a count and ends at a 0, which is appended here; real ids start
  // at 1. The handle is dropped, since the tests look at the source text and the registers
  // instead.
  int link(std::vector<const char*> names) {
    std::vector<uint32_t> ids;
    for (const char* n : names) ids.push_back(id(n));
    ids.push_back(0);
    uint32_t handle = 0;
    return l->link(nullptr, nullptr, 0, ids.data(), &handle, 0, 0);
  }
};

TEST(ShaderLinker, SpeaksOnlyItsOwnVersion) {
  EXPECT_EQ(ShaderLinker::create(99, 1), nullptr);
  // The number is written out and not taken from ShaderLinker::VERSION, so the test fails if the
  // linker stops accepting 100.
  ShaderLinker* l = ShaderLinker::create(100, 1);
  ASSERT_NE(l, nullptr);
  l->release();
}

TEST(ShaderLinker, NumbersFragmentsAndConstantsInTheOrderTheyWereAdded) {
  Linker k;
  EXPECT_EQ(k.id("position"), 1u);
  EXPECT_EQ(k.id("light"), 2u);
  // Numbering runs on from one file to the next: the first file used up 1 and 2, so the second one
  // starts at 3.
  EXPECT_EQ(k.id("fog"), 3u);
  EXPECT_EQ(k.id("table"), 4u);
  uint32_t v = 0;
  EXPECT_EQ(k.l->get_fragment_id("missing", &v), ShaderLinker::FAILED);
  EXPECT_EQ(k.l->last_error(), "unknown fragment \"missing\"");
  EXPECT_EQ(k.l->get_constant_id("c_light_position", &v), ShaderLinker::OK);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(k.l->get_constant_id("c_table", &v), ShaderLinker::OK);
  // Constants have a count of their own across the files: light position 1, light colour 2, fog 3,
  // table 4.
  EXPECT_EQ(v, 4u);
  EXPECT_EQ(k.l->get_constant_id("c_nothing", &v), ShaderLinker::FAILED);
}

TEST(ShaderLinker, RefusesAFileThatRedefinesAFragmentAndKeepsTheOthers) {
  Linker k;
  // The new fragment "extra" stands before the clashing "fog". The count staying at 4 below shows
  // that a refused file adds nothing, not even the fragments ahead of the fault.
  const char* again = "nvo 1\nfragment extra\ncode\nx;\nend\nfragment fog\ncode\n  oFog = 1.0;\nend\n";
  EXPECT_EQ(k.l->add_fragments(again, strlen(again), "SHADER\\c.nvo"), ShaderLinker::FAILED);
  EXPECT_EQ(k.l->last_error(), "SHADER\\c.nvo: fragment \"fog\" is already defined");
  EXPECT_EQ(k.l->fragment_count(), 4u);
  // This file fails while it is being parsed, where the one above parsed well and failed against
  // the fragments already held. Both leave the linker as it was.
  const char* bad = "nvo 1\nfragment broken\n";
  EXPECT_EQ(k.l->add_fragments(bad, strlen(bad), "SHADER\\d.nvo"), ShaderLinker::FAILED);
  EXPECT_EQ(k.l->last_error(), "SHADER\\d.nvo: fragment \"broken\" has no code");
  EXPECT_EQ(k.l->fragment_count(), 4u);
}

TEST(ShaderLinker, JoinsFragmentsInListOrderWithRegistersInPlaceOfConstantNames) {
  Linker k;
  // The range includes both ends, so 23 is the first free register.
  k.l->reserve_registers(0, 22);
  ASSERT_EQ(k.link({"position", "light", "light", "fog"}), ShaderLinker::OK) << k.l->last_error();
  const std::string& s = k.l->last_source();
  // Temporaries first, then each fragment in a block of its own, in order.
  EXPECT_EQ(s.find("  vec4 r_pos = vec4(0.0);\n  vec4 r_light = vec4(0.0);\n"), 0u) << s;
  // A failed find gives npos, the largest size_t. The strictly rising order together with the last
  // check on f therefore also proves that all four markers were found.
  size_t p = s.find("// position"), l1 = s.find("// light"), l2 = s.find("// light", l1 + 1),
         f = s.find("// fog");
  EXPECT_TRUE(p < l1 && l1 < l2 && l2 < f && f != std::string::npos) << s;
  // Constants in order of first use, one register per use of an indexed one, above the kept range.
  EXPECT_EQ(k.reg("c_light_position", 0), 23);
  EXPECT_EQ(k.reg("c_light_position", 1), 24);
  // "light" is in the list twice, so its indexed constants have elements 0 and 1 only, and asking
  // for one past them gives -1.
  EXPECT_EQ(k.reg("c_light_position", 2), -1);
  EXPECT_EQ(k.reg("c_light_colour", 0), 25);
  EXPECT_EQ(k.reg("c_light_colour", 1), 26);
  EXPECT_EQ(k.reg("c_fog", 0), 27);
  EXPECT_EQ(k.reg("c_fog", 1), -1);
  EXPECT_EQ(k.reg("c_table", 0), -1) << "not in the shader";
  // The element follows the occurrence of the fragment: the first "light" uses element 0 of both
  // constants, registers 25 and 23, and the second uses element 1, registers 26 and 24.
  EXPECT_NE(s.find("r_light += c[25] * dot(r_pos, c[23]);"), std::string::npos) << s;
  EXPECT_NE(s.find("r_light += c[26] * dot(r_pos, c[24]);"), std::string::npos) << s;
  EXPECT_NE(s.find("oFog = dot(r_pos, c[27]);"), std::string::npos) << s;
}

TEST(ShaderLinker, PlacesConstantsAroundEveryKeptRange) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> kept;
    int32_t position0, colour0, fog;
  };
  // An indexed constant needs adjacent registers, and each constant takes the lowest place that
  // fits. With 0-22 and 24-30 kept, register 23 is too small for the two position registers, so
  // they go to 31-32 and the colours to 33-34; the single fog register then drops back into 23.
  // With 0-10 and 13-20 kept, the positions just fill 11-12.
  const Case cases[] = {
      {"nothing kept", {}, 0, 2, 4},
      {"skinned range", {{0, 88}}, 89, 91, 93},
      {"a hole too small for two", {{0, 22}, {24, 30}}, 31, 33, 23},
      {"two ranges", {{0, 10}, {13, 20}}, 11, 21, 23},
  };
  for (const Case& c : cases) {
    Linker k;
    // Kept ranges add up over several calls, and they must be set before the link, which is where
    // registers are given out.
    for (auto [first, last] : c.kept) EXPECT_EQ(k.l->reserve_registers(first, last), ShaderLinker::OK);
    ASSERT_EQ(k.link({"position", "light", "light", "fog"}), ShaderLinker::OK)
        << c.name << ": " << k.l->last_error();
    EXPECT_EQ(k.reg("c_light_position", 0), c.position0) << c.name;
    EXPECT_EQ(k.reg("c_light_position", 1), c.position0 + 1) << c.name;
    EXPECT_EQ(k.reg("c_light_colour", 0), c.colour0) << c.name;
    EXPECT_EQ(k.reg("c_fog", 0), c.fog) << c.name;
  }
}

TEST(ShaderLinker, LinkFaults) {
  struct Case {
    const char* name;
    // Raw ids, each list with its closing 0, so that an empty list and an id that no fragment has
    // can be passed, which the link helper cannot do.
    std::vector<uint32_t> ids;
    uint32_t kept_last;
    const char* error;
  };
  // In the last case registers 0 to 91 are kept, leaving at most 92 to 95, while the shader needs
  // five: two positions, two colours and one fog.
  const Case cases[] = {
      {"no fragments", {0}, 22, "no fragments to link"},
      {"unknown id", {1, 9, 0}, 22, "unknown fragment id 9"},
      {"read before any write", {2, 0}, 22, "fragment \"light\" reads r_pos before any fragment writes it"},
      {"no room for the constants",
       {1, 2, 2, 3, 0},
       91,
       "the shader's constants do not fit in the registers left"},
  };
  for (const Case& c : cases) {
    Linker k;
    k.l->reserve_registers(0, c.kept_last);
    uint32_t handle = 0;
    EXPECT_EQ(k.l->link(nullptr, nullptr, 0, c.ids.data(), &handle, 0, 0), ShaderLinker::FAILED) << c.name;
    EXPECT_EQ(k.l->last_error(), c.error) << c.name;
  }
  Linker k;
  // A range whose last register lies below its first is refused, and so is one that reaches
  // register 96.
  EXPECT_EQ(k.l->reserve_registers(5, 4), ShaderLinker::FAILED);
  EXPECT_EQ(k.l->reserve_registers(0, 96), ShaderLinker::FAILED);
}

TEST(ShaderLinker, ThePreparatoryCallsForgetRegistersAndKeptRanges) {
  Linker k;
  k.l->reserve_registers(0, 22);
  ASSERT_EQ(k.link({"table"}), ShaderLinker::OK);
  EXPECT_EQ(k.reg("c_table", 0), 23);
  k.l->clear_constants();
  // The answer is -1 and not -2: the register is forgotten, but the constant itself is still known
  // by name.
  EXPECT_EQ(k.reg("c_table", 0), -1);
  k.l->clear_reserved();
  // Another link is needed before a register can be read again, and with no range kept it now
  // starts from 0.
  ASSERT_EQ(k.link({"table"}), ShaderLinker::OK);
  EXPECT_EQ(k.reg("c_table", 0), 0);
}

class ShaderLinkerFiles : public ::testing::Test {
 protected:
  // Writes one small valid file for each name the loader expects, holding a fragment named after
  // the file: "fog.nvo" defines "f_fog". The listings are forgotten last, so that the load sees
  // the folder as it now stands.
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "shader");
    for (const char* name : ShaderLinker::FILES) {
      std::string file = std::string(name).substr(7);  // after "SHADER\"
      write_file(dir_ / "shader" / file, "nvo 1\r\nfragment f_" + file.substr(0, file.size() - 4) +
                                             "\r\ncode\r\n  oPos = v0;\r\nend\r\n");
    }
    os::Path::forget_listings();
  }
  void TearDown() override { os::Path::forget_listings(); }
  // The order of these two members matters: cwd_ is built from dir_, and members are destroyed in
  // reverse, so cwd_ goes before the folder does.
  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(ShaderLinkerFiles, LoadsTheSevenFilesInOrder) {
  // The result starts at the opposite of what is expected, so the test passes only if load sets
  // it.
  ShaderLinker::LoadResult result = ShaderLinker::LoadResult::bad;
  ShaderLinker* l = ShaderLinker::load(&result);
  ASSERT_NE(l, nullptr) << shaderlink_last_error();
  EXPECT_EQ(result, ShaderLinker::LoadResult::ok);
  const char* names[] = {"f_default_shader", "f_transform",     "f_lighting",  "f_fog",
                         "f_scatter",        "f_hardware_skin", "f_clip_plane"};
  for (uint32_t i = 0; i < 7; ++i) {
    uint32_t id = 0;
    EXPECT_EQ(l->get_fragment_id(names[i], &id), ShaderLinker::OK);
    EXPECT_EQ(id, i + 1) << names[i];
  }
  l->release();
}

TEST_F(ShaderLinkerFiles, AMissingOrBadFileGivesNoLinker) {
  struct Case {
    const char* name;
    const char* file;
    const char* bytes;  // null: remove the file
    ShaderLinker::LoadResult result;
    const char* error;
  };
  // "scatter" is loaded after "fog", so the repeated f_fog is blamed on the scatter file, the
  // later of the two.
  const Case cases[] = {
      {"missing", "fog.nvo", nullptr, ShaderLinker::LoadResult::missing, "SHADER\\fog.nvo: not found"},
      {"bad", "clip_plane.nvo", "nvo 1\r\nfragment x\r\ncode\r\n", ShaderLinker::LoadResult::bad,
       "SHADER\\clip_plane.nvo: line 3: code block without \"end\""},
      {"a fragment of an earlier file again", "scatter.nvo",
       "nvo 1\r\nfragment f_fog\r\ncode\r\nx;\r\nend\r\n", ShaderLinker::LoadResult::bad,
       "SHADER\\scatter.nvo: fragment \"f_fog\" is already defined"},
  };
  for (const Case& c : cases) {
    // Writes all the files again, undoing what the case before removed or overwrote, so that each
    // case has exactly one fault.
    SetUp();
    if (c.bytes)
      write_file(dir_ / "shader" / c.file, c.bytes);
    else
      std::filesystem::remove(dir_ / "shader" / c.file);
    os::Path::forget_listings();
    ShaderLinker::LoadResult result = ShaderLinker::LoadResult::ok;
    shaderlink_fail("");
    EXPECT_EQ(ShaderLinker::load(&result), nullptr) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(shaderlink_last_error(), c.error) << c.name;
  }
}

}  // namespace
