// Test entry: installs the hooks that turn fatal errors into exceptions and capture boxes.
#include "tests/support/test_support.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  install_test_hooks();
  return RUN_ALL_TESTS();
}
