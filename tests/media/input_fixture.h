// An input object fed by a replayed input source.
#pragma once

#include <memory>

#include "game/display_mode.h"
#include "media/mouse_key.h"
#include "platform/input/replay_input_backend.h"
#include "tests/support/test_support.h"

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_display_mode(0);
    keys = std::make_unique<MouseKey>();
  }
  void TearDown() override { keys.reset(); }

  void start() { keys->init(nullptr, &source, display_mode); }

  // Polls once and answers the kinds of the events next_event hands out.
  std::vector<int> drain() {
    std::vector<int> kinds;
    while (keys->next_event()) kinds.push_back(keys->event_kind);
    return kinds;
  }

  input::ReplayInputBackend source;
  std::unique_ptr<MouseKey> keys;
};
