// The fixture of the scene tests on the recording backend: a created render device, no scene
// services, an empty ambient list and empty logs.
#pragma once

#include "engine3d/engine_imports.h"
#include "engine3d/light.h"
#include "engine3d/render_device.h"
#include "flow/sys.h"
#include "platform/gpu/gpu_recording.h"
#include "tests/engine3d/recording_device.h"
#include "tests/engine3d/scene_objects.h"
#include "tests/platform_v3d/v3d_test_env.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"

class RecordingSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_recording_backend();
    ASSERT_EQ(render_device.create(sys.video_options()), 1);
    Light::reset_ambient_list();
    use_test_imports();
    scene_log().clear();
    gpu_recorder.log.clear();
  }
  void TearDown() override {
    Light::reset_ambient_list();
    use_test_imports();
    leave_recording_backend();
  }
  GpuDevice* dev() { return render_device.device; }

  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};
