// The image widget: its rectangle from the sample table, create and destroy, the owned text, and
// the click test of shown, enabled images.
#include "gui/image_2d.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/game_set.h"
#include "foundation/mem.h"
#include "game/display_mode.h"
#include "gui/bmp_res.h"
#include "media/mouse_key.h"
#include "platform/input/replay_input_backend.h"
#include "platform/os/os_path.h"
#include "tests/gui/sample_sets_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Checks the image widget from creation to click. The fixture opens the WIDGETS resource once the
// sample sets are up and closes it before they go, so that images can take their size from its
// entries. The click test passes a replayed mouse through poll and next_event before it asks the
// image.
class Image2DTest : public SampleSetsTest {
 protected:
  void SetUp() override {
    SampleSetsTest::SetUp();
    ASSERT_EQ(res_.open("WIDGETS"), 1);
  }
  void TearDown() override {
    res_.close();
    SampleSetsTest::TearDown();
  }
  BmpRes res_;
};

TEST_F(Image2DTest, RectangleFromTheEntry) {
  Image2D image;
  EXPECT_EQ(image.flags.shown, 0) << "hidden until created";
  EXPECT_EQ(image.kind, Image2D::NONE);
  // PICTURE is 64 x 32: (100, 50) to (163, 81).
  ASSERT_EQ(
      image.create(100, 50, &res_, "PICTURE", 0xFFFFFFFF, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1, -1, 0, 1, 1), 1);
  // Right and bottom are inclusive: 100 + 64 - 1 = 163 and 50 + 32 - 1 = 81. The -1 pair near the
  // end of the call stands for edges not given.
  EXPECT_EQ(image.x2, 163);
  EXPECT_EQ(image.y2, 81);
  EXPECT_EQ(image.kind, Image2D::BITMAP);
  EXPECT_STREQ(image.name, "PICTURE");
  // A second create is refused and changes nothing.
  EXPECT_EQ(image.create(0, 0, &res_, "BTN_UP", 0xFFFFFFFF, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1, -1, 0, 1, 1),
            0);
  EXPECT_EQ(image.x1, 100);
  EXPECT_EQ(image.destroy(), 1);
  EXPECT_EQ(image.created, 0);
  EXPECT_STREQ(image.name, "");
  // After destroy the same call has to work again and take its size from the entry anew.
  ASSERT_EQ(
      image.create(100, 50, &res_, "PICTURE", 0xFFFFFFFF, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1, -1, 0, 1, 1), 1);
  EXPECT_EQ(image.x2, 163);
  EXPECT_EQ(image.y2, 81);
  image.destroy();
  // Given right and bottom win; a name the table lacks gives one pixel.
  ASSERT_EQ(
      image.create(10, 10, &res_, "PICTURE", 0xFFFFFFFF, 3, 0, 2, 0, -1, -1, -1, -1, 0, 20, 30, 0, 1, 1), 1);
  EXPECT_EQ(image.x2, 20);
  EXPECT_EQ(image.y2, 30);
  image.destroy();
  ASSERT_EQ(image.create(10, 10, &res_, "NOSUCH", 0xFFFFFFFF, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1, -1, 0, 1, 1),
            1);
  EXPECT_EQ(image.x2, 10);
  EXPECT_EQ(image.y2, 10);
  // Drawing without a device or texture answers 1 all the same; hidden answers 0.
  EXPECT_EQ(image.draw(1, 7), 1);
  image.flags.hide();
  EXPECT_EQ(image.draw(1, 7), 0);
}

TEST_F(Image2DTest, OwnedText) {
  // The fixture may hold blocks of its own, so later counts are compared with this one and not
  // with zero.
  const int32_t blocks = mem.count;
  {
    Image2D label;
    ASSERT_EQ(label.create_text(5, 6, nullptr, "", 0, 0xFFFFFFFF, 0, 1, 2, 0, 1.0f, 1.0f, 0, 1, 1), 1);
    EXPECT_EQ(label.text, nullptr) << "an empty text gives none";
    EXPECT_EQ(label.kind, Image2D::TEXT);
    label.set_text("First");
    EXPECT_STREQ(label.text, "First");
    EXPECT_EQ(mem.count, blocks + 1);
    // Empty and null texts are ignored; they do not clear the text already held.
    label.set_text("");
    label.set_text(nullptr);
    EXPECT_STREQ(label.text, "First");
    // The longer text takes the place of the old one, so the count stays at one block above the
    // start.
    label.set_text("Second, longer");
    EXPECT_STREQ(label.text, "Second, longer");
    EXPECT_EQ(mem.count, blocks + 1);
    label.set_size_and_source(200, 40, 2, 1, 1, 0, -1);
    EXPECT_EQ(label.x2, 200);
    EXPECT_EQ(label.wrap5, -1);
  }
  EXPECT_EQ(mem.count, blocks) << "the destructor frees the text";
}

TEST_F(Image2DTest, ClickedWhenShownAndEnabled) {
  // The display mode is global, so it is kept here and put back at the end for the tests that
  // follow.
  DisplayMode saved = display_mode;
  set_display_mode(0);
  input::ReplayInputBackend source;
  mouse.init(nullptr, &source, display_mode);
  // Clicks left from earlier use would otherwise be able to count as hits on the image.
  for (ButtonClick& c : mouse.click) c = {};
  // The source takes a distance and not a position, so the current place is subtracted. The
  // pointer lands on (120, 60), inside the image's (100, 50) to (163, 81).
  source.mouse_move(120 - mouse.x, 60 - mouse.y);
  source.mouse_button(0, true);
  mouse.poll();
  mouse.next_event();
  Image2D image;
  EXPECT_EQ(image.clicked(0), 0) << "not created";
  ASSERT_EQ(
      image.create(100, 50, &res_, "PICTURE", 0xFFFFFFFF, 3, 0, 2, 0, -1, -1, -1, -1, 0, -1, -1, 0, 1, 1), 1);
  EXPECT_EQ(image.clicked(1), 1) << "the left button is tested whatever the argument";
  image.flags.disable();
  EXPECT_EQ(image.clicked(0), 0);
  image.flags.enable();
  image.flags.hide();
  EXPECT_EQ(image.clicked(0), 0);
  image.flags.show();
  // The release inside counts too.
  source.mouse_button(0, false);
  // The release takes the same way as the press, poll and then next_event, before the image is
  // asked.
  mouse.poll();
  mouse.next_event();
  EXPECT_EQ(image.clicked(0), 1);
  mouse.deinit();
  display_mode = saved;
}

}  // namespace
