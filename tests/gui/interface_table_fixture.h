// Widget tests over the sample data's interface tables: the replayed-input fixture with the sample
// folder as the working folder, its game sets open and the 2D layers ready.
#pragma once

#include <memory>

#include "foundation/game_set.h"
#include "gui/bmp_res.h"
#include "gui/renderer_2d.h"
#include "platform/os/os_path.h"
#include "tests/gui/widget_input_fixture.h"
#include "tests/support/test_support.h"

namespace widget_test {

class InterfaceTableTest : public WidgetInputTest {
 protected:
  void SetUp() override {
    WidgetInputTest::SetUp();
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    game_set.init();
    BmpRes::interface_set = 0;
    ASSERT_EQ(screen_2d.init(), 1);
  }
  void TearDown() override {
    screen_2d.deinit();
    game_set.free();
    cwd_.reset();
    os::Path::forget_listings();
    WidgetInputTest::TearDown();
  }
  // A left click: the press in one frame, the release in the next (`between` runs after each).
  template <class F>
  void click(int x, int y, F between) {
    press(x, y);
    frame();
    between();
    release(x, y);
    frame();
    between();
  }
  std::unique_ptr<ScopedCwd> cwd_;
};

}  // namespace widget_test
