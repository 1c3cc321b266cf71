// The fixture of the mesh pixel tests: the render device on OpenGL in the sample data, with the
// texture list and the mesh environment; everything released and checked for leaks at the end.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine3d/render_device.h"
#include "engine3d/texture_array.h"
#include "game/config.h"
#include "models/models_imports.h"
#include "platform/os/os_path.h"
#include "tests/support/gl_device.h"
#include "tests/support/test_imports.h"
#include "tests/support/test_support.h"

class MeshGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cwd_ = std::make_unique<ScopedCwd>(sample_data_dir());
    os::Path::forget_listings();
    ASSERT_NO_FATAL_FAILURE(create_gl_render_device());
    texture_array.init(config.texture_detail);
    use_test_imports();
  }
  void TearDown() override {
    // Textures set on the device hold it until they are taken off.
    for (uint32_t s = 0; s < 8; ++s) render_device.device->set_texture(s, nullptr);
    texture_array.deinit();
    render_device.release_render_texture();
    render_device.release();
    use_test_imports();
    cwd_.reset();
    os::Path::forget_listings();
    leak_check_now();
  }

  std::unique_ptr<ScopedCwd> cwd_;
};
