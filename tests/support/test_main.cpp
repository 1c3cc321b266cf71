// Test entry: installs the hooks that turn fatal errors into exceptions and capture boxes, and
// before every test sets the imported services to their stand-ins, the frame clock to zero and
// forgets the boxes captured so far.
#include "foundation/frame_clock.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"

namespace {

class FreshServices : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    use_test_imports();
    frame_clock = FrameClock{};
    captured_boxes().clear();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  install_test_hooks();
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshServices);
  return RUN_ALL_TESTS();
}
