// The frame profiler: clock conversion, 3-second frame windows, the section tree and history.
#include "game/profiler.h"

#include <cstring>
#include <regex>
#include <vector>

#include "engine3d/render_device.h"
#include "foundation/date.h"
#include "tests/support/test_support.h"

namespace {

// The profiler takes its counter as a plain function pointer, which cannot carry state, so the
// fake time is a global that tests advance by hand.
uint64_t fake_now = 0;
uint64_t fake_counter() {
  return fake_now;
}

// Runs a profiler on fake time, so that each duration is exact and no test depends on the speed of
// the machine.
class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The global outlives each test, so it is set back to the same start here.
    fake_now = 1000;
    p.counter = &fake_counter;
    p.init(10, 0);
    // Set after init, so that this value holds whatever init leaves there.
    p.clock = 1000000;  // one tick per microsecond
  }
  Profiler p;
};

TEST_F(ProfilerTest, TicksToMilliseconds) {
  EXPECT_FLOAT_EQ(p.ticks_to_ms(p.clock), 1000.0f);
  // 2500 ticks at 1000000 a second are 2.5 ms.
  EXPECT_FLOAT_EQ(p.ticks_to_ms(2500), 2.5f);
  uint64_t out = 0;
  EXPECT_TRUE(p.clock_frequency(&out));
  EXPECT_EQ(out, 1000000u);
}

TEST_F(ProfilerTest, WindowsAverageOverTheFramesCountedInThem) {
  // Three frames of 10, 20 and 30 ms inside the first window, then the window ends at 3000 ms.
  p.end_frame(10000, 1000);
  p.end_frame(20000, 2000);
  p.end_frame(30000, 2999);
  // At 2999 the window is still open, so no average has been worked out.
  EXPECT_EQ(p.average_frame, 0u);
  p.end_frame(40000, 3000);
  // 10000, 20000 and 30000 over three frames give 20000. The 40000 frame that closes the window is
  // left out and becomes the first frame of the next one, hence the count of 1 below.
  EXPECT_EQ(p.average_frame, 20000u);
  EXPECT_EQ(p.window_frames, 1);
  // A window without frames keeps the old averages.
  p.window_frames = 0;
  // With both fields at zero, the call at 6000 closes a window that holds no frames, where an
  // average would divide by zero.
  p.window_time = 0;
  p.end_frame(5000, 6000);
  EXPECT_EQ(p.average_frame, 20000u);
}

TEST_F(ProfilerTest, SectionTreeAndPerSectionTimes) {
  // Frame: section 1 for 6 ms, holding section 2 for 2 ms.
  p.enter(1);
  fake_now += 1000;
  p.enter(2);
  fake_now += 2000;
  p.leave(2);
  fake_now += 3000;
  p.leave(1);
  ASSERT_EQ(p.root->children.size(), 1u);
  const Profiler::Node* one = p.root->children[0];
  EXPECT_EQ(one->section, 1);
  ASSERT_EQ(one->children.size(), 1u);
  EXPECT_EQ(one->children[0]->section, 2);
  EXPECT_EQ(p.current, p.root);
  // A section's time includes the sections inside it: 1000 + 2000 + 3000 ticks. Section numbers
  // start at 1 and the arrays at 0, so section 1 is at index 0.
  EXPECT_EQ(p.last_time[0], 6000u);
  EXPECT_EQ(p.last_time[1], 2000u);
  // The history is one flat array with HISTORY slots per section, indexed by section less one,
  // times HISTORY, plus the slot.
  EXPECT_EQ(p.frame_history[0 * Profiler::HISTORY + 0], 6000u);
  EXPECT_EQ(p.call_history[1 * Profiler::HISTORY + 0], 1u);
  // Entering 1 again from the root reuses its node.
  p.enter(1);
  // The fake time has not moved, so this second run adds a call but no time.
  p.leave(1);
  EXPECT_EQ(p.root->children.size(), 1u);
  EXPECT_EQ(p.call_history[0], 2u);
  // The frame ends: the next slot starts empty.
  p.end_frame(12000, 3000);
  EXPECT_EQ(p.history_slot, 1);
  EXPECT_EQ(p.call_history[1], 0u);
}

TEST_F(ProfilerTest, AveragesPerSectionAndPercentOfFrame) {
  p.end_frame(10000, 10);
  p.enter(3);
  fake_now += 2500;
  p.leave(3);
  p.end_frame(10000, 20);
  // This call only closes the window; its own frame belongs to the next one.
  p.end_frame(10000, 3500);
  EXPECT_EQ(p.average_frame, 10000u);
  // Section 3 ran in one of the two frames, so its 2500 ticks are spread over both and give 1250.
  // That is 12.5 percent of 10000, and the fraction is dropped.
  EXPECT_EQ(p.average_section[2], 1250u);
  EXPECT_EQ(p.percent_of_frame(3), 12u);
}

// Direct re-entry only deepens the section: the inner leave records nothing, the outermost leave
// records the run, and no child node is made.
TEST_F(ProfilerTest, NestedEntryOfTheSameSectionCountsOneRun) {
  p.enter(5);
  p.enter(5);
  fake_now += 100;
  p.leave(5);
  EXPECT_EQ(p.call_history[4 * Profiler::HISTORY], 0u);
  p.leave(5);
  EXPECT_EQ(p.call_history[4 * Profiler::HISTORY], 1u);
  EXPECT_EQ(p.root->children.size(), 1u);
  EXPECT_EQ(p.current, p.root);
}

// Section 5 is entered again while 7 lies between, which unlike direct re-entry is refused.
TEST_F(ProfilerTest, RecursionThroughAnotherSectionIsFatal) {
  p.enter(5);
  p.enter(7);
  EXPECT_FATAL(p.enter(5), "Cannot profile recursive function");
}

TEST_F(ProfilerTest, ReportLines) {
  p.enter(1);
  fake_now += 100;
  p.leave(1);
  p.end_frame(1000, 3000);
  // The first call finds the opening window empty and counts its frame in the next one, so a
  // second call is needed to close that window and give averages.
  p.end_frame(1000, 6000);
  std::vector<char> buffer(80 * 40);
  EXPECT_EQ(p.report_lines(buffer.data(), 80, 40), 0);
  // The percentage is relative to section 1 itself; against the frame, 100 of 1000 ticks would
  // show as 10.
  EXPECT_STREQ(buffer.data(), "100.000 [0.1 ms] total disp frame");
  // Each line starts at a multiple of the width given, here 80 characters.
  EXPECT_EQ(std::string(buffer.data() + 80), " " + std::string(40, '-'));
  // Too few lines answer 1 and too narrow a line answers 2, while 0 means the report was written.
  EXPECT_EQ(p.report_lines(buffer.data(), 80, 3), 1);
  EXPECT_EQ(p.report_lines(buffer.data(), 10, 40), 2);
}

TEST_F(ProfilerTest, ReportFile) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  p.enter(1);
  fake_now += 100;
  p.leave(1);
  p.end_frame(1000, 3000);
  p.end_frame(1000, 6000);
  uint32_t saved[RenderDevice::COUNTERS];
  // The render device is global, so its counters are saved here and put back once the report is
  // written.
  std::memcpy(saved, render_device.average_counters, sizeof saved);
  // Each counter gets a different value, so a label printed with the wrong counter shows up in the
  // tail below.
  for (uint32_t i = 0; i < RenderDevice::COUNTERS; ++i) render_device.average_counters[i] = 100 + i;
  ASSERT_EQ(p.write_report("PROFILE.TXT"), 1);
  std::memcpy(render_device.average_counters, saved, sizeof saved);
  const std::string text = read_file(dir / "PROFILE.TXT");
  // The date and time texts of the interface.
  const std::string date_line = std::string("Date: ") + Date::text(Date::today(), 0, 0) + "  Time: ";
  EXPECT_EQ(text.rfind(date_line, 0), 0u) << text.substr(0, 40);
  // Twelve characters hold the longest time, eight characters, and the two line ends after it.
  EXPECT_TRUE(std::regex_search(text.substr(date_line.size(), 12),
                                std::regex("^[0-9]{1,2}:[0-9]{2}:[0-9]{2}\r\n\r\n")));
  // CR LF lines, except the history lines of each section, which end in LF alone.
  EXPECT_NE(
      text.find("\r\n\r\n100.000 [0.1 ms] total disp frame\r\n\r\n" + std::string(40, '-') + "\r\n\r\n"),
      std::string::npos);
  // The run lies in the first history slot, with 0.1 ms and one call, and the second frame had
  // none.
  EXPECT_NE(text.find("total disp frame\r\nlast records\r\n1\t[0.1ms]\t1\n2\t[0.0ms]\t0\n"),
            std::string::npos);
  EXPECT_NE(text.find("60\t[0.0ms]\t0\n0.000\t[0.0 ms]\tView3D::render\r\n"), std::string::npos);
  const std::string tail =
      "Average frame time : 1.0 ms (1000.0 fps)\r\n\r\n" + std::string(40, '-') +
      "\r\n\r\nTriangle per frame: 100\r\nDrawPrimitive calls per frame: 101\r\n"
      "State change calls per frame: 102\r\nSwitch vertex buffer per frame: 103\r\n"
      "Material/texture changes per frame: 104\r\nGrouped DrawPrimitive: 105\r\n"
      "Total Scene Sector Count: 106\r\nScene Sector Tested: 107\r\nScene Sector Rendered: 108\r\n"
      "Scene Actor Tested: 109\r\nScene Actor Rendered: 110\r\n\r\n" +
      std::string(40, '-') + "\r\n";
  // Without this check a text shorter than the tail would make the unsigned subtraction below
  // wrap.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);

  Profiler idle;
  // A profiler that was never started still writes its file and answers 1.
  ASSERT_EQ(idle.write_report("IDLE.TXT"), 1);
  EXPECT_EQ(read_file(dir / "IDLE.TXT"), "Not Inited\r\n");
}

TEST(ProfilerSections, NamesByNumber) {
  const struct {
    int section;
    const char* name;
  } cases[] = {
      {0, "Grand total"},
      {1, "total disp frame"},
      {2, "View3D::render"},
      {34, "submit static vertex/index"},
      {45, "debug_display_top_bar"},
      {86, "total sys yield"},
      {93, "flip (Awaiting GPU to render)"},
      {94, "dummy 1"},
      {97, "dummy 4"},
      {98, ""},
      {-1, ""},
  };
  // Numbers outside the table give an empty text and not a null pointer, which EXPECT_STREQ tells
  // apart.
  for (const auto& k : cases) EXPECT_STREQ(Profiler::section_name(k.section), k.name) << k.section;
  EXPECT_EQ(Profiler::NAMED_SECTIONS, 97);
}

TEST_F(ProfilerTest, ScopeEntersAndLeavesTheGlobalProfiler) {
  // ProfileScope takes only a section number and works on the global cpu_usage, so that one gets
  // the fake counter here and its real one back at the end.
  cpu_usage.counter = &fake_counter;
  cpu_usage.init(97, 0);
  {
    // The inner block ends the scope's life, and its destructor leaves the section before the
    // checks that follow.
    ProfileScope outer(50);
    EXPECT_EQ(cpu_usage.depth[49], 1u);
    fake_now += 40;
  }
  EXPECT_EQ(cpu_usage.depth[49], 0u);
  EXPECT_EQ(cpu_usage.last_time[49], 40u);
  EXPECT_EQ(cpu_usage.current, cpu_usage.root);
  cpu_usage.deinit();
  cpu_usage.counter = &Profiler::read_tsc;
}

TEST_F(ProfilerTest, PercentOfAGivenValue) {
  p.enter(3);
  fake_now += 300;
  p.leave(3);
  p.end_frame(1000, 10);
  p.end_frame(1000, 3500);
  EXPECT_EQ(p.average_section[2], 300u);
  // 300 of 600 is 50 percent, and 300 of 1200 below is 25.
  EXPECT_EQ(p.percent_of(3, 600), 50u);
  EXPECT_EQ(p.percent_per_frame(3, 1200), 25u);
  EXPECT_EQ(p.percent_of(3, 0), 0u);
  // Section 11 lies beyond the ten given to init and answers 0, as does a value of zero above.
  EXPECT_EQ(p.percent_of(11, 600), 0u);
}

// Calls made before init must be harmless, since a ProfileScope may run while the profiler is off.
TEST(ProfilerIdle, DoesNothingBeforeInit) {
  Profiler p;
  p.enter(1);
  p.leave(1);
  p.end_frame(100, 5000);
  EXPECT_EQ(p.percent_of_frame(1), 0u);
  char line[32];
  EXPECT_EQ(p.report_lines(line, 32, 1), 0);
  EXPECT_STREQ(line, "Not Inited");
}

TEST(ProfilerClock, MeasuresAPlausibleClock) {
  Profiler p;
  // This is the one test that uses the real counter, so it checks only a lower bound.
  p.measure_cpu_clock();
  EXPECT_GT(p.clock, 10000000u);  // any processor counts more than 10 million a second
}

}  // namespace
