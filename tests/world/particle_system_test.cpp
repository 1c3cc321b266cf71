// The particle runtime and events: emission, loops and delays, attach modes, texture frames, fade
// rates, event timers, missing textures and models.
#include "world/particle_system.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/frame_clock.h"
#include "foundation/misc.h"

namespace {

uint32_t& clock_ms = frame_clock.game_ms;
int texture_lookups = 0;
std::vector<std::string> warnings;

class ParticleSystemTest : public ::testing::Test {
 protected:
  // The whole set of services is saved first, so a test may replace further ones, such as
  // release_texture, and TearDown still puts everything back.
  void SetUp() override {
    saved_ = particle_services;
    clock_ms = 0;
    texture_lookups = 0;
    warnings.clear();
    // Each texture counts as missing by default. The counter shows how often a sequence asks,
    // which the texture frame test uses to prove that a failed lookup is not repeated.
    particle_services.find_texture = [](const char*) -> Texture* {
      ++texture_lookups;
      return nullptr;
    };
    particle_services.load_model = [](const char*) -> ActorDef* { return nullptr; };
    particle_services.warn = [](const char* text) { warnings.emplace_back(text); };
    // A fixed seed makes the values drawn from this generator independent of the tests that ran
    // before.
    misc_2.set_seed(11);
  }
  void TearDown() override { particle_services = saved_; }

  // A compiled template and one active instance sharing it.
  void make(const std::string& body) {
    // The order matters: the template must hold compiled sequences before the instance shares
    // them, and the instance starts last. The helper returns void because ASSERT_TRUE needs a
    // plain return on failure.
    tmpl_.create();
    // The body becomes the only event sequence of the system, so its particles are in pool(0) of
    // the instance.
    std::string text = "ParticleSystem \"test\" 1.00 {\nEventSequence \"..s..\" {\n" + body + "\n}\n}\n";
    ASSERT_TRUE(tmpl_.compile(text.c_str())) << particle_compile_message;
    inst_.create();
    inst_.share_sequences(&tmpl_);
    inst_.set_active();
    inst_.restart();
  }

  ParticleServices saved_;
  ParticleEmitter tmpl_;
  // Declared after the template whose sequences it shares, so it is destroyed before the template.
  ParticleEmitter inst_;
};

TEST_F(ParticleSystemTest, InstancesShareTheTemplateAndAnInactiveSystemDoesNothing) {
  make("LifeTime = 10 EmitRate = 100 NumParticles = 100");
  // Sharing raises the template's count by one and copies nothing: both emitters return the same
  // sequence list. Freeing the instance lowers the count again.
  EXPECT_EQ(tmpl_.share_count(), 1);
  EXPECT_EQ(&inst_.sequences(), &tmpl_.sequences());
  inst_.clear_active();
  // An active system would have about 100 particles due in this one second, so a count of 0 can
  // only come from the cleared flag.
  inst_.render(1.0f, nullptr);
  EXPECT_EQ(inst_.live_count(), 0);
  inst_.free(false);
  EXPECT_EQ(tmpl_.share_count(), 0);
}

TEST_F(ParticleSystemTest, FractionalEmissionGivesOneOneTwoOneTwo) {
  // 24 a second over 0.0625 s makes 1.5 particles due per frame. The expected counts fit one whole
  // particle each frame plus an extra one once the collected halves pass 1: 0.5 gives none, 1.0
  // none, 1.5 one with 0.5 left, then 1.0 and 1.5 by turns. The frame time is exact in binary, so
  // no rounding blurs the pattern.
  make("LifeTime = 100 EmitRate = 24 NumParticles = 1000");
  const int expected[] = {1, 1, 2, 1, 2, 1, 2};
  int before = 0;
  for (int n : expected) {
    inst_.render(0.0625f, nullptr);
    // With a life of 100 nothing dies in these seven frames, so the growth of the live count is
    // exactly what the frame emitted.
    EXPECT_EQ(inst_.live_count() - before, n);
    before = inst_.live_count();
  }
}

TEST_F(ParticleSystemTest, LoopEmitsExactlyTheCountThenOnePerRestart) {
  make("LifeTime = 100 EmitRate = 1000 NumParticles = 10 Loop = 1");
  // Each frame has about 100 particles due, ten times the limit, so the count must stop at 10 in
  // the first frame and stay there for the other four.
  for (int i = 0; i < 5; ++i) inst_.render(0.1f, nullptr);
  EXPECT_EQ(inst_.live_count(), 10);
  EXPECT_EQ(inst_.pool(0)->finished, 1);
  EXPECT_EQ(inst_.pool(0)->emitted, 10);
  // After the reset the ten old particles are gone, and the same 0.1 s frame now gives one
  // particle instead of ten.
  inst_.reset();
  inst_.restart();
  inst_.render(0.1f, nullptr);
  EXPECT_EQ(inst_.live_count(), 1);
}

TEST_F(ParticleSystemTest, TimeDelayWaitsForTheGameClock) {
  // Set before make(), because the restart in there begins the delay: 5000 ms plus 2 s gives 7000
  // ms. At 6999 nothing may come out, at 7000 emission starts, so the limit itself counts as
  // elapsed. The 0.1 s passed to render() does not shorten the wait.
  clock_ms = 5000;
  make("LifeTime = 100 EmitRate = 100 NumParticles = 100 TimeDelay = 2");
  clock_ms = 6999;
  inst_.render(0.1f, nullptr);
  EXPECT_EQ(inst_.live_count(), 0);
  clock_ms = 7000;
  inst_.render(0.1f, nullptr);
  EXPECT_GT(inst_.live_count(), 0);
}

TEST_F(ParticleSystemTest, ParticleOfLifeZeroDiesAtItsFirstStep) {
  make("LifeTime = 0 EmitRate = 10 NumParticles = 10");
  // 10 a second over 0.1 s gives one particle. It survives the frame that emits it even with no
  // life, and the next step removes it however short that step is; 0.001 s is too little to bring
  // a replacement.
  inst_.render(0.1f, nullptr);
  EXPECT_EQ(inst_.live_count(), 1);
  inst_.render(0.001f, nullptr);
  EXPECT_EQ(inst_.live_count(), 0);
}

// One carrier move and the result expected of it. The shift is measured in the world: 0 means the
// particle stayed behind, and a shift equal to the move means it went along completely.
struct AttachCase {
  int mode;
  float move;
  float expected_shift;  // how far the particle's world place moves with the carrier
};

TEST_F(ParticleSystemTest, AttachModes) {
  const AttachCase cases[] = {
      {3, 10.0f, 0.0f},   // keeps its world place
      {1, 0.5f, 0.0f},    // a move under 1 unit is given back whole
      {1, 4.0f, 3.9f},    // follows 39/40 of a move of 4
      {4, 8.0f, 7.8f},    // as 1: a fortieth of the move is given back
      {0, 10.0f, 10.0f},  // drawn in the mesh's space: follows the carrier completely
  };
  for (const auto& c : cases) {
    // Fresh emitters for each case, so no carrier place or particle is left over from the mode
    // before.
    ParticleEmitter t, e;
    t.create();
    ASSERT_TRUE(
        t.compile("ParticleSystem \"a\" 1.00 { EventSequence \"..s..\" { LifeTime = 100 "
                  "NumParticles = 1 EmitRate = 1000 } }"));
    e.create();
    e.share_sequences(&t);
    e.attach_mode = static_cast<uint8_t>(c.mode);
    e.set_active();
    e.restart();
    e.set_position(0, 0, 0);
    // The second call leaves a move of zero between the carrier's last two places, so the first
    // frame has no movement to pass on to the new particle.
    e.set_position(0, 0, 0);
    e.render(0.001f, nullptr);
    ASSERT_EQ(e.live_count(), 1);
    Particle& p = e.pool(0)->at(0);
    p.head_start = 0;
    // World place = carrier position + position (modes 1..4) or position (mode 0, mesh space moves too).
    const float world_before = p.position[0];
    // Up to here the carrier stands at the origin, so the stored position alone was the world
    // place.
    e.set_position(c.move, 0, 0);
    // A frame of no time: velocity and gravity add nothing, and only the carrier's move can change
    // the position.
    e.render(0.0f, nullptr);
    // For a move of 10, mode 3 must have lowered the stored position by 10 to give a shift of 0,
    // while mode 0 leaves it alone and gives 10. In mode 4 a move of 8 lowers it by 8 / 40 = 0.2,
    // which gives 7.8.
    float world_after = c.move + p.position[0];
    EXPECT_NEAR(world_after - world_before, c.expected_shift, 1e-4f)
        << "mode " << c.mode << " move " << c.move;
  }
}

TEST_F(ParticleSystemTest, TextureFramesAndTheirUCoordinates) {
  make(
      "LifeTime = 100 EmitRate = 1000 NumParticles = 1 TextureNumber = 4 TexturePeriod = 0.1 "
      "FollowCamera = 1 Texture = \"..smoke..\"");
  ParticleView view;
  inst_.render(0.01f, &view);
  ASSERT_EQ(inst_.live_count(), 1);
  Particle& p = inst_.pool(0)->at(0);
  // Pinned so that the u range is known whatever frame the particle began with. The reference
  // stays good because the limit of one particle keeps the pool from changing.
  p.frame = 3;
  p.frame_timer = 0;
  inst_.render(0.01f, &view);
  const auto& v = inst_.quads()->vertices;
  // One particle makes one quad of four vertices. Four frames side by side are each 0.25 wide, so
  // frame 3 runs from u = 0.75 at vertex 0 to 1.0 at vertex 2.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[0].u, 0.75f);
  EXPECT_FLOAT_EQ(v[2].u, 1.0f);
  EXPECT_EQ(v[1].v, 1.0f);
  // 0.2 s covers the 0.1 s period twice, yet the frame moves on by one only: from 3 it wraps to 0,
  // not to 1.
  inst_.render(0.2f, &view);
  EXPECT_EQ(p.frame, 0);  // in order, wrapping
  // The missing texture was looked up once, not every frame.
  EXPECT_EQ(texture_lookups, 1);
}

// The sequence holds the reference its lookup took and gives it back when its texture name changes
// and when it goes: a texture looked up by a hit effect outlived the program before.
TEST_F(ParticleSystemTest, ASequenceGivesBackTheTextureReferenceItHolds) {
  static std::vector<std::string> held;
  // Only a recognisable address that is not null; the test compares it and never reads a texture
  // through it.
  static Texture* const found = reinterpret_cast<Texture*>(&held);
  held.clear();
  particle_services.find_texture = [](const char* name) -> Texture* {
    held.emplace_back(name);
    return found;
  };
  particle_services.release_texture = [](Texture* t) {
    ASSERT_EQ(t, found);
    // Catches a sequence that gives back more references than it took.
    ASSERT_FALSE(held.empty());
    held.pop_back();
  };
  {
    ParticleSequence seq;
    seq.set_texture_name("_spark_");
    EXPECT_EQ(seq.texture(), found);
    // The second call must use the stored answer: the list still has a single entry afterwards.
    EXPECT_EQ(seq.texture(), found);
    EXPECT_EQ(held, std::vector<std::string>{"_spark_"});
    seq.set_texture_name("_smoke_");
    // The old reference goes back as soon as the name changes, and the new name is not looked up
    // until texture() is called, so the list is empty in between.
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(seq.texture(), found);
    EXPECT_EQ(held, std::vector<std::string>{"_smoke_"});
  }
  EXPECT_TRUE(held.empty());
  // A texture that was never looked up, or does not exist, gives nothing back.
  particle_services.find_texture = [](const char*) -> Texture* { return nullptr; };
  {
    ParticleSequence seq;
    seq.set_texture_name("_none_");
    EXPECT_EQ(seq.texture(), nullptr);
  }
  EXPECT_TRUE(held.empty());
}

TEST_F(ParticleSystemTest, FadeRatesSteerToTheTarget) {
  make(
      "LifeTime = 100 EmitRate = 1000 NumParticles = 1 "
      "initial size = 1 at Random(1,4) size = 4 fade so at Random(3,10) size = 10");
  // The event times are drawn once; pin them for the table.
  auto& ev = tmpl_.sequences()[0]->events;
  // Pinned, the sizes are 1 at time 0, 4 at time 1 and 10 at time 3. These lie on one line of
  // slope 3, since (4 - 1) / 1 and (10 - 4) / 2 are both 3, so the rate must be 3 before and after
  // the event at 1.
  for (auto& e : ev) e->time = e->fade ? 3.0f : e->time_range.min;
  ev[0]->time = 0;
  // New times can change the order of the events and the targets of the fades, so the list is
  // sorted and then linked again. This must happen before the first render, which gives the
  // particle its first rate; the instance sees the changes because it shares these events.
  tmpl_.sequences()[0]->sort_events();
  tmpl_.sequences()[0]->link_fades();
  inst_.render(0.001f, nullptr);
  Particle& p = inst_.pool(0)->at(0);
  p.head_start = 0;
  EXPECT_FLOAT_EQ(p.size, 1.0f);
  EXPECT_FLOAT_EQ(p.size_rate, 3.0f);
  float t = 0.001f;
  while (t < 1.0f) {
    inst_.render(0.001f, nullptr);
    t += 0.001f;
  }
  // One more step puts the clock past time 1 even if the summed steps fall a little short. A step
  // changes the size by 0.003, which the tolerance of 0.01 allows for.
  inst_.render(0.001f, nullptr);
  EXPECT_NEAR(p.size, 4.0f, 0.01f);
  EXPECT_FLOAT_EQ(p.size_rate, 3.0f);
  // 2.1 s more takes the clock past the end of the fade at 3. No size event follows, so the rate
  // must drop to 0 instead of carrying the size beyond 10.
  for (int i = 0; i < 2100; ++i) inst_.render(0.001f, nullptr);
  EXPECT_NEAR(p.size, 10.0f, 0.02f);
  EXPECT_EQ(p.size_rate, 0.0f);
}

TEST_F(ParticleSystemTest, EventValuesAndColourLines) {
  Particle p;
  auto red = particle_create_event("colorred");
  // Both ends of the range are 300, so the drawn value is certain. Stored in a byte it wraps to
  // 300 - 256 = 44; an event does not saturate, unlike the stepping further down.
  static_cast<ColorRedEvent*>(red.get())->value = ValueRange{300, 300};
  red->apply(&p);
  EXPECT_EQ(p.colour[0], 44);
  ColorEvent grey;
  grey.value.min = ParticleColour{0, 0, 0, 0};
  grey.value.max = ParticleColour{255, 255, 255, 255};
  // The three channels must come from one draw along the line from min to max. With a draw for
  // each channel, fifty matches in a row would be practically impossible.
  for (int i = 0; i < 50; ++i) {
    grey.apply(&p);
    EXPECT_EQ(p.colour[0], p.colour[1]);
    EXPECT_EQ(p.colour[1], p.colour[2]);
  }
  // Colour channels saturate while stepping.
  p.colour_rate[0] = 1e6f;
  p.colour_rate[1] = -1e6f;
  const float zero[3] = {0, 0, 0};
  // Enough life to outlast the half second, so the step returns true. The rates would change the
  // channels by 500000 either way, and they must stop at 255 and 0.
  p.life = 10;
  ASSERT_TRUE(particle_step(&p, 0.5f, zero, zero, 0));
  EXPECT_EQ(p.colour[0], 255);
  EXPECT_EQ(p.colour[1], 0);
}

TEST_F(ParticleSystemTest, EventTimersReplayAndCannotLoopForever) {
  // A timer at time 2 sends the clock back to 0: every event replays.
  make(
      "LifeTime = 100 EmitRate = 1000 NumParticles = 1 "
      "initial size = 1 at 1 size = 5 at 2 eventtimer = 0");
  inst_.render(0.001f, nullptr);
  Particle& p = inst_.pool(0)->at(0);
  p.head_start = 0;
  // 21 frames of 0.1 s pass time 2, where the timer sets the clock to 0. It then stands near 0.1,
  // before the size event at 1, so a size of 1 shows that the initial event ran again.
  for (int i = 0; i < 21; ++i) inst_.render(0.1f, nullptr);
  EXPECT_LT(p.event_clock, 1.0f);
  EXPECT_FLOAT_EQ(p.size, 1.0f);
  // A timer whose value equals its own time must not spin.
  ParticleEmitter t, e;
  t.create();
  ASSERT_TRUE(
      t.compile("ParticleSystem \"a\" 1.00 { EventSequence \"..s..\" { LifeTime = 100 NumParticles = 1 "
                "EmitRate = 1000 at 1 eventtimer = 1 at 1.5 size = 3 } }"));
  e.create();
  e.share_sequences(&t);
  e.set_active();
  e.restart();
  // The timer at 1 sets the clock to 1, its own time, and could fire again without end. After 2 s
  // the size must be 3, which proves that the call returns and that the clock still reaches the
  // event at 1.5.
  for (int i = 0; i < 20; ++i) e.render(0.1f, nullptr);
  EXPECT_EQ(e.live_count(), 1);
  EXPECT_FLOAT_EQ(e.pool(0)->at(0).size, 3.0f);
}

TEST_F(ParticleSystemTest, MissingModelWarnsNamingTheScriptAndDrawsWithout) {
  ParticleEmitter t;
  t.create();
  ASSERT_TRUE(
      t.compile("ParticleSystem \"sparks\" 1.00 { EventSequence \"..s..\" { LifeTime = 10 NumParticles = 5 "
                "EmitRate = 100 IsSmo = 1 Model = \"..nothing..\" } }"));
  // The warning comes from compiling, before any instance exists, and the compile still succeeds.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("sparks"), std::string::npos);
  EXPECT_NE(warnings[0].find("nothing"), std::string::npos);
  ParticleEmitter e;
  e.create();
  e.share_sequences(&t);
  e.set_active();
  e.restart();
  ParticleView view;
  e.render(0.1f, &view);
  // Up to five particles are live by now, but without their model they add no quads either.
  EXPECT_TRUE(e.quads()->vertices.empty());
}

// The quads of every orientation mode, with and without spin, keep their bits frame after frame:
// each case's vertices, indices and materials over many frames, digested, against the digest of
// the quads as they were first built. A changed bit anywhere changes the picture.
TEST_F(ParticleSystemTest, TheQuadsOfEveryOrientationKeepTheirBits) {
  struct QuadCase {
    const char* name;
    const char* body;
    bool turned_carrier;  // the carrier's world matrix turned and scaled
    uint64_t digest;
  };
  const char* common =
      "LifeTime = 800 EmitRate = 400 NumParticles = 60 EmitRadius = XYZ(Random(-12,12), Random(-12,12), 0) "
      "SpawnDir = XYZ(Random(-6,6), Random(-6,6), Random(50,80)) Gravity = XYZ(0, 0, Random(-2,-1)) "
      "TextureNumber = 4 TexturePeriod = 0.1 ";
  // The fades end at 500 while a case runs for 40 frames of 0.033 s, about 1.32 s, so size and
  // colour are still changing throughout.
  const char* events =
      " initial size = Random(24,32) fade so at 500 size = 8 "
      "initial color = RGBA(255, Random(200,240), 96, 255) fade so at 500 color = RGBA(200, 40, 0, 0)";
  // "facing, still" and "facing, spin of zero" share one digest: a spin of zero must give the same
  // bits as no spin at all.
  const QuadCase cases[] = {
      {"facing, spinning", "FollowCamera = 1 SelfRotation = 1 SelfRotSpeed = Random(-1,1)", false,
       0x341e66d10ad9ff45ull},
      {"facing, still", "FollowCamera = 1", false, 0x621253dcad3f35b5ull},
      {"facing, spin of zero", "FollowCamera = 1 SelfRotation = 1 SelfRotSpeed = 0", false,
       0x621253dcad3f35b5ull},
      {"facing, turned carrier", "FollowCamera = 1 SelfRotation = 1 SelfRotSpeed = Random(-2,2)", true,
       0xd1970cdb3cf6851ull},
      {"heading", "FollowCamera = 2 SelfRotation = 1 SelfRotSpeed = Random(-1,1)", false,
       0x91c592b1870facc8ull},
      {"fixed, oriented", "Orientation = XYZ(1, 0, 1) SelfRotation = 1 SelfRotSpeed = 0.5", false,
       0xb833ea057de96d89ull},
      {"fixed, own axis", "SelfRotation = 1 SelfRotAxis = XYZ(0, 1, 1) SelfRotSpeed = Random(-1,1) ORIR = 30",
       true, 0x65cc96515ea23dfbull},
      {"along the velocity", "FollowCamera = 3 SelfRotation = 1 SelfRotSpeed = Random(-1,1)", false,
       0x9b15fe6dfacb0053ull},
      {"upright", "FollowCamera = 4 Orientation = XYZ(0, 0, 1) SelfRotation = 1 SelfRotSpeed = 1", false,
       0xefa23cebfed33737ull},
      {"orbiting",
       "FollowCamera = 1 Has_Rotation = 1 Rotation_Speed = Random(0.5,1) Rotation_Axis = XYZ(0, 0, 1)", false,
       0x29aa8b83ec2535a3ull},
  };
  ParticleView view;
  // Two perpendicular axes of length 1, for example 0.64 + 0.36 = 1 for x. Neither lies along a
  // world axis, so the view is a slanted one.
  const float x[3] = {0.8f, 0.6f, 0.0f}, y[3] = {-0.36f, 0.48f, 0.8f};
  for (int i = 0; i < 3; ++i) {
    view.x_axis[i] = x[i];
    view.y_axis[i] = y[i];
  }
  view.position[0] = 300;
  view.position[1] = -800;
  view.position[2] = 400;
  view.heading = 0.7f;
  view.pitch = 0.4f;
  for (const QuadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded again for each case and before compiling, which already draws the event times. Each
    // digest is thus independent of the cases before it.
    misc_2.set_seed(11);
    ParticleEmitter t, e;
    t.create();
    const std::string text = std::string("ParticleSystem \"q\" 1.00 { SourceBlending = 5 DestBlending = 2 ") +
                             "EventSequence \"..s..\" { " + common + c.body + events + " } }";
    ASSERT_TRUE(t.compile(text.c_str())) << particle_compile_message;
    e.create();
    e.share_sequences(&t);
    e.set_active();
    e.restart();
    if (c.turned_carrier) {
      ParticleMatrix m;
      // A quarter turn about z combined with a scale of 1.5.
      const float turned[3][3] = {{0.0f, 1.5f, 0.0f}, {-1.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.5f}};
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) m.m[r][k] = turned[r][k];
      e.set_world_matrix(m);
    }
    // The start value of a 64-bit FNV-1a hash. It is carried through all 40 frames, so the order
    // of the frames counts as well as their content.
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](const void* data, size_t n) {
      // Works on raw bytes, so even a change in the last bit of a float, or -0 in place of 0,
      // gives another digest.
      for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    size_t quads = 0;
    for (int frame = 0; frame < 40; ++frame) {
      clock_ms += 33;
      e.set_position(float(frame) * 3.0f, 0, 0);
      e.render(0.033f, &view);
      const ParticleMesh& q = *e.quads();
      mix(q.vertices.data(), q.vertices.size() * sizeof(ParticleVertex));
      mix(q.triangles.data(), q.triangles.size() * sizeof(uint16_t));
      mix(q.triangle_material.data(), q.triangle_material.size() * sizeof(uint16_t));
      // Materials are mixed field by field, so only these three members count towards the digest.
      for (const ParticleMaterial& m : q.materials) {
        mix(&m.blend, sizeof m.blend);
        mix(&m.operation, sizeof m.operation);
        mix(&m.third, sizeof m.third);
      }
      quads += q.vertices.size() / 4;
    }
    // Guards against an empty picture: with nothing drawn there would still be a digest to
    // compare.
    EXPECT_GT(quads, 100u) << "the case draws";
    EXPECT_EQ(h, c.digest) << "digest 0x" << std::hex << h;
  }
}

}  // namespace
