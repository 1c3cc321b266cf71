// The fixture of the texture-loading tests: a temporary folder as the current one and a recording
// device as the render device; the texture list, the texture folder index and the reader are
// stopped after each test.
#pragma once

#include "engine3d/render_device.h"
#include "engine3d/tex_dir.h"
#include "engine3d/texture_array.h"
#include "foundation/async_reader.h"
#include "tests/engine3d/recording_device.h"
#include "tests/support/temp_folder_test.h"

class TextureFolderTest : public TempFolderTest {
 protected:
  void SetUp() override {
    create_recording_device(&d3d_, &dev_);
    if (HasFatalFailure()) return;
    render_device.device = dev_;
  }
  void TearDown() override {
    texture_array.deinit();
    tex_dir.deinit();
    async_reader.shutdown();
    render_device.device = nullptr;
    if (dev_) {
      EXPECT_EQ(dev_->release(), 0u);
    }
    if (d3d_) d3d_->release();
  }

  GpuDirect3D* d3d_ = nullptr;
  GpuDevice* dev_ = nullptr;
};
