// The display pass's gate (global `frame_gate`): it lets a frame that would come out as the last one
// drawn go unrendered. While it holds, device work handed to `submit` waits in a queue, and the pass
// writes down what its frame shows (`describe`: the 2D layers' primitives with their textures'
// content versions, the camera, any movie picture). `finish` compares that description with the one
// of the last frame drawn: when they are equal the back buffer and the window already hold the
// picture, so the waiting work is dropped and nothing is presented; otherwise it runs, in the order
// it came.
//
// Work that cannot wait (a 3D scene drawn straight onto the device) opens the gate: what waits runs
// first, and the frame counts as changed. A lost back buffer, a repaint request or a new gamma ramp
// (`invalidate`) has the next frame drawn whatever its description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FrameGate {
 public:
  // Runs the work (run = true) or drops it (false); either way it lets go of what it holds.
  using Work = void (*)(void* owner, uintptr_t argument, bool run);

  // Starts a display pass: work waits, the description starts empty.
  void hold();
  bool holding() const { return holding_; }
  // Runs the work at once, or queues it while the gate holds.
  void submit(Work work, void* owner, uintptr_t argument);
  // Device work that cannot wait is about to run: the waiting work runs first, the gate stops
  // holding and the frame counts as changed.
  void open();
  // Adds to the description of the frame (only while holding).
  void describe(const void* bytes, size_t size);
  template <class T>
  void describe_value(const T& value) {
    describe(&value, sizeof value);
  }
  // What the frame shows changes with time in a way the description cannot hold (an animated
  // actor, a render target): the frame is drawn.
  void mark_changing() { changing_ = true; }
  // Ends the pass. Answers true when the frame is to be drawn (the waiting work has then run): its
  // description differs from the last drawn frame's, `force` is set, the gate was opened, or the
  // last picture is not known to be in the back buffer. Answers false when the work was dropped.
  bool finish(bool force);
  // The back buffer no longer holds the last frame drawn.
  void invalidate() { last_valid_ = false; }

  // Frames ended by finish, and those among them that were drawn.
  uint32_t frames = 0;
  uint32_t drawn = 0;

 private:
  struct Item {
    Work work;
    void* owner;
    uintptr_t argument;
  };
  void run_queue(bool run);

  std::vector<Item> queue_;
  std::vector<uint8_t> description_, last_;
  bool holding_ = false;
  bool opened_ = false;
  bool changing_ = false;
  bool last_valid_ = false;
};

extern FrameGate frame_gate;
