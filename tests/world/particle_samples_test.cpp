// The sample particle scripts compile, and each sequence names a texture or a model.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/misc.h"
#include "tests/support/test_support.h"
#include "world/particle_system.h"

namespace {

TEST(ParticleSamplesTest, EverySampleScriptCompiles) {
  // The texture and model services become stubs that return null, and warnings go nowhere, so each
  // script passes or fails on its text alone. The old services are saved here and copied back
  // after the loop.
  ParticleServices saved = particle_services;
  particle_services.find_texture = [](const char*) -> Texture* { return nullptr; };
  particle_services.load_model = [](const char*) -> ActorDef* { return nullptr; };
  particle_services.warn = [](const char*) {};
  const char* names[] = {"rain",       "snow1",       "ripple",      "fire",      "smoke",
                         "dust",       "hit_spark",   "flash",       "spiritual", "ground_default",
                         "ground_mud", "ground_snow", "ground_other"};
  for (const char* name : names) {
    const std::string base = name;
    // One sample has its extension in capitals, which matters where file names are case sensitive.
    const char* extension = base == "ground_default" ? ".TXT" : ".txt";
    // Binary mode passes the file's bytes on unchanged, line ends included.
    std::ifstream in(source_dir() / "sample/pscript" / (base + extension), std::ios::binary);
    ASSERT_TRUE(in) << name;
    std::stringstream text;
    text << in.rdbuf();
    ParticleEmitter e;
    e.create();
    ASSERT_TRUE(e.compile(text.str().c_str())) << name << ": " << particle_compile_message;
    EXPECT_STREQ(e.name(), name);
    ASSERT_FALSE(e.sequences().empty()) << name;
    for (const auto& s : e.sequences()) {
      // A model name counts only when the sequence is marked as a model.
      EXPECT_TRUE(s->texture_name[0] || (s->is_model && s->model_name[0])) << name << " " << s->name;
      EXPECT_GT(s->max_particles, 0) << name;
    }
  }
  particle_services = saved;
}

}  // namespace
