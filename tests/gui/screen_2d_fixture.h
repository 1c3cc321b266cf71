// Tests of the 2D screen without a device: the screen at 1024 x 768, and named textures that count
// as loaded.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine3d/texture.h"
#include "engine3d/texture_array.h"
#include "game/display_mode.h"
#include "gui/renderer_2d.h"

// Textures that count as loaded; their device texture is never touched without a device.
class FakeTextures {
 public:
  Texture* make(const char* name, int w, int h) {
    Texture* t = texture_array.new_texture_2d();
    t->set_name(name);
    t->width = w;
    t->height = h;
    t->kind = Texture::TWO_D;
    t->base = reinterpret_cast<GpuBaseTexture*>(&fake_);
    textures_.push_back(t);
    return t;
  }
  void release_all() {
    for (Texture* t : textures_) {
      t->base = nullptr;
      texture_array.release(t);
    }
    textures_.clear();
  }

 private:
  std::vector<Texture*> textures_;
  int fake_ = 0;
};

class Screen2DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = display_mode;
    display_mode.width = 1024;
    display_mode.height = 768;
    ASSERT_EQ(screen_2d.init(), 1);
  }
  void TearDown() override {
    screen_2d.deinit();
    textures_.release_all();
    display_mode = saved_;
  }
  Texture* texture(const char* name, int w, int h) { return textures_.make(name, w, h); }

  DisplayMode saved_;
  FakeTextures textures_;
};
