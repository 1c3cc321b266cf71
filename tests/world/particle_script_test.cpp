// The particle script compiler: the word splitting, the grammar, the compiled form and every message.
#include <gtest/gtest.h>

#include <string>

#include "foundation/misc.h"
#include "world/particle_system.h"

namespace {

// Wraps the body in a system block whose header passes the name and version checks, so a bad
// script built with it fails on its body. The line breaks keep the body's words apart from the
// braces.
std::string system(const std::string& body) {
  return "ParticleSystem \"fire\" 1.00 {\n" + body + "\n}\n";
}
// Nests the body one level deeper, inside a sequence block within the system block. The name is
// written with an extra character inside each quote because the compiler drops both: "_flames_" is
// stored as flames.
std::string sequence(const std::string& body) {
  return system("EventSequence \"_flames_\" {\n" + body + "\n}");
}

TEST(ParticleScriptTest, WordsSplitAtSeparatorsUnlessOneBeginsAWord) {
  ParticleScriptTokenizer tok;
  // A separator ends the word before it and then stands alone, so Random(1 gives three words.
  // After a blank it begins a word and takes the next characters with it, so " (1" gives the
  // single word (1. The equals sign is no separator, which leaves a=b whole, while quotes hold
  // their blanks and the note after the slashes is dropped.
  tok.tokenise("Random(1,2) // note\nRandom (1,2) a=b \"q u\" x/y { }");
  std::vector<std::string> words;
  for (int i = 0; i < tok.count(); ++i) words.push_back(tok.at(i).text);
  std::vector<std::string> expected = {"Random", "(", "1",   ",",       "2", ")", "Random", "(1", ",",
                                       "2",      ")", "a=b", "\"q u\"", "x", "/", "y",      "{",  "}"};
  EXPECT_EQ(words, expected);
  // Words 0 to 5 come from the first line, so word 6 is the second Random. Lines count from 1, and
  // the break that ends a note still counts.
  EXPECT_EQ(tok.at(6).line, 2);
  // A lone minus sign already counts as a number. The two op names are recognised by their
  // beginning, in either case, so an unknown mode such as COLOR_BLEND is refused later, by the
  // property that reads it.
  EXPECT_EQ(ParticleScriptTokenizer::classify("-"), PT_NUMBER);
  EXPECT_EQ(ParticleScriptTokenizer::classify("color_whatever"), PT_COLOR_OP_NAME);
  EXPECT_EQ(ParticleScriptTokenizer::classify("Alpha_x"), PT_ALPHA_OP_NAME);
  EXPECT_EQ(ParticleScriptTokenizer::classify("rotation_center"), PT_VECTOR_PROPERTY);
  EXPECT_EQ(ParticleScriptTokenizer::classify("EventTimer"), PT_SCALAR_EVENT);
  EXPECT_EQ(ParticleScriptTokenizer::classify("colour"), PT_OTHER);
}

TEST(ParticleScriptTest, EveryPropertyIsStored) {
  // A fixed seed keeps the run repeatable, since the script contains Random ranges.
  misc_2.set_seed(7);
  ParticleEmitter e;
  e.create();
  ASSERT_TRUE(e.compile(
      system("Position = XYZ(1, 2, 3)\nSourceBlending = 5\nDestBlending = Random(2,9)\n"
             "EventSequence \"_flames_\" {\n"
             " LifeTime = Random(2,1) EmitRate = 24 NumParticles = Random(5,50) Loop = Random(1,9)\n"
             " TimeDelay = 1.5 FollowCamera = 3.9 SelfRotation = 1 SelfRotSpeed = Random(1,2)\n"
             " Has_Rotation = 1 Rotation_Speed = 2 IsSmo = 0 TextureNumber = 4 TexturePeriod = 0.25\n"
             " RChange = 1 OriR = 30 SpawnDir = XYZ(Random(-1,1), 0, 5) EmitRadius = XYZ(1,1,1)\n"
             " Gravity = XYZ(0,0,-9) Orientation = XYZ(Random(1,2),0,1) SelfRotAxis = XYZ(0,0,1)\n"
             " Rotation_Center = XYZ(1,0,0) Rotation_Axis = XYZ(0,1,0) Offset = XYZ(0,0,4)\n"
             " ColorOp = COLOR_TEXTURE AlphaOp = alpha_vertex Texture = \"_flame_\"\n"
             " initial size = 1 }")
          .c_str()))
      << particle_compile_message;
  EXPECT_STREQ(particle_compile_message, "0 error(s), you're good to go!");
  EXPECT_STREQ(e.name(), "fire");
  EXPECT_EQ(e.source_blending(), 5);
  // Random(2,9) is expected to give its lower bound here, as do Loop and the first part of
  // Orientation further down.
  EXPECT_EQ(e.dest_blending(), 2);
  EXPECT_EQ(e.position()[2], 3.0f);
  ASSERT_EQ(e.sequences().size(), 1u);
  const ParticleSequence& s = *e.sequences()[0];
  EXPECT_STREQ(s.name, "flames");
  EXPECT_STREQ(s.texture_name, "flame");
  // The bounds are stored in the order written: Random(2,1) is not swapped.
  EXPECT_EQ(s.lifetime.min, 2.0f);
  EXPECT_EQ(s.lifetime.max, 1.0f);
  // The particle limit takes the upper bound of Random(5,50), so it covers the largest number the
  // range allows.
  EXPECT_EQ(s.max_particles, 50);
  EXPECT_EQ(s.one_shot, 1);
  // The script's delay is multiplied by a thousand: 1.5 becomes 1500.
  EXPECT_EQ(s.time_delay, 1500.0f);
  // Whole-number properties drop the fraction, so 3.9 becomes 3.
  EXPECT_EQ(s.follow_camera, 3);
  EXPECT_EQ(s.texture_frames, 4);
  EXPECT_EQ(s.texture_period, 0.25f);
  EXPECT_EQ(s.roll, 30.0f);
  EXPECT_EQ(s.spawn_dir.min[0], -1.0f);
  EXPECT_EQ(s.spawn_dir.max[0], 1.0f);
  EXPECT_EQ(s.orientation[0], 1.0f);
  EXPECT_EQ(s.offset[2], 4.0f);
  EXPECT_EQ(s.colour_op, 2);
  EXPECT_EQ(s.alpha_op, 16);
  // Only "initial size = 1" makes an event; the lines before it are properties of the sequence.
  EXPECT_EQ(s.events.size(), 1u);
}

struct BadScript {
  std::string text;
  std::string message;
};

TEST(ParticleScriptTest, EveryMessage) {
  const std::string eq = "Expected equals sign!";
  // Each script breaks one rule, and the wording must match exactly. Some rows depend on how words
  // split: "LifeTime=" is one unknown word, and in "Random (1,2)" the word after Random is "(1",
  // not a parenthesis. Version 1.0 is refused although it equals 1.00 as a number, so the version
  // is compared as text.
  const BadScript cases[] = {
      {"ParticleSystem", "This script is too small to be valid."},
      {"Particle \"a\" 1.00 { }", "First word must be ParticleSystem."},
      {"ParticleSystem a 1.00 { }", "Must name particle system."},
      {"ParticleSystem \"a\" v { }", "Must have version number."},
      {"ParticleSystem \"a\" 1.0 { }",
       "Version number mismatched.  The program currently supports version 1.00."},
      {"ParticleSystem \"a\" 1.00 x }", "Missing opening brace for ParticleSystem block."},
      {system("EventSequence \"..s..\" { } Position = XYZ(0,0,0)"),
       "Cannot specify any particle system properties after specifying sequences."},
      {system("EventSequence \"..s..\" { } SourceBlending = 1"),
       "Cannot specify any particle system properties after specifying sequences."},
      {system("Position XYZ(0,0,0)"), eq},
      {system("LifeTime = 2"), "Unknown particle system property!"},
      {system("Gravity = XYZ(0,0,0)"), "Unexpected \"Gravity\" in Particle System Block!"},
      {system("EventSequence s { }"), "Must name particle sequence block!"},
      {system("EventSequence \"..s..\" x"), "Expected opening brace for particle sequence block!"},
      {sequence("initial size = 1 LifeTime = 2"),
       "Cannot specify any sequence properties after specifying events."},
      {sequence("Texture = flame"), "Expected filename after texture sequence property."},
      {sequence("Model = 1"), "Expected filename after texture sequence property."},
      {sequence("Texture \"..a..\""), eq},
      {sequence("SourceBlending = 2"), "Unknown sequence numeric property!"},
      {sequence("initial LifeTime = 2"), "Expecting particle property after time specifier!"},
      {sequence("fade at 1 size = 2"), "Expecting \"so\" after \"fade\"."},
      {sequence("fade so initial size = 2"), "Cannot use \"fade so\" modifier on \"initial\" times."},
      {sequence("size = 2"), "Unexpected \"size\" in Sequence Block!"},
      {sequence("LifeTime= 2"), "Unexpected \"LifeTime=\" in Sequence Block!"},
      {sequence("so"), "Unexpected \"so\" in Sequence Block!"},
      {sequence("at x size = 1"), "Expecting either Random(...) or a number value."},
      {sequence("LifeTime = Random (1,2)"), "Expecting opening paren after Random keyword."},
      {sequence("LifeTime = Random(x,2)"), "Expecting first number within Random(...)."},
      {sequence("LifeTime = Random(1 2)"), "Expecting comma within Random(...)."},
      {sequence("LifeTime = Random(1,x)"), "Expecting second number within Random(...)."},
      {sequence("LifeTime = Random(1,2 x"), "Missing close paren on Random(...)."},
      {sequence("Gravity = 1"), "Expecting XYZ(...)!"},
      {sequence("Gravity = XYZ 1"), "Expecting ( after XYZ!"},
      {sequence("Gravity = XYZ(1 2, 3)"), "Vector components must be seperated by a comma."},
      {sequence("Gravity = XYZ(1, 2, 3 x"), "Expecting ) to close vector."},
      {sequence("initial color = 1"), "Expecting RGBA(...)!"},
      {sequence("initial color = RGBA 1"), "Expecting ( after RGBA!"},
      {sequence("initial color = RGBA(1, 2 3, 4)"), "Color components must be seperated by a comma."},
      {sequence("initial color = RGBA(1, 2, 3, 4 x"), "Expecting ) to close vector."},
      {sequence("ColorOp = ALPHA_VERTEX"),
       "Expecting color op mode (COLOR_MODULATE, COLOR_VERTEX or COLOR_TEXTURE)."},
      {sequence("ColorOp = COLOR_BLEND"), "Invalid color op mode!"},
      {sequence("AlphaOp = 3"), "Expecting alpha op mode (ALPHA_MODULATE, ALPHA_VERTEX or ALPHA_TEXTURE)."},
      {sequence("AlphaOp = ALPHA_BLEND"), "Invalid alpha op mode!"},
      {sequence("FINAL x"), "Expecting particle property after time specifier!"},
      {"ParticleSystem \"a\" 1.00 { EventSequence \"..s..\" { Texture", "Unexpected end-of-file."},
      {"ParticleSystem \"a\" 1.00 { EventSequence \"..s..\" { }", "Unexpected end-of-file."},
      {sequence("initial velocity size"), "Expecting = after Velocity."},
      {sequence("initial size size"), "Expecting = after Size."},
      {sequence("initial color 1"), "Expecting = after Color."},
      {sequence("initial colorred 1"), "Expecting = after ColorRed."},
      {sequence("initial colorgreen 1"), "Expecting = after ColorGreen."},
      {sequence("initial colorblue 1"), "Expecting = after ColorBlue."},
      {sequence("initial coloralpha 1"), "Expecting = after ColorAlpha."},
      {sequence("initial velocityx 1"), "Expecting = after VelocityX."},
      {sequence("initial velocityy 1"), "Expecting = after VelocityY."},
      {sequence("initial velocityz 1"), "Expecting = after VelocityZ."},
      {sequence("initial eventtimer 1"), "Expecting = after EventTimer."},
      {"at", "Expected time specifier: \"[fade so] at\", \"initial\", or \"[fade so] final\""},
      {sequence("Texture = \"a\""), "Quoted value \"a\" is too short."},
      {system("EventSequence \"\" { }"), "Quoted value \"\" is too short."},
  };
  for (const auto& c : cases) {
    // This row is a marker, not a script. In a sequence block a stray "size" is refused as an
    // unexpected word, which gives another message, so the time reader is called directly on a
    // word that is no time specifier.
    if (c.text == "at") {
      ParticleScriptTokenizer tok;
      tok.tokenise("size = 1 }");
      ValueRange r;
      bool fade;
      // EXPECT_THROW needs the exception to leave its block, so the inner catch compares the
      // message and then throws it on.
      EXPECT_THROW(
          {
            try {
              tok.read_time(&r, &fade, 0, 0);
            } catch (const ParticleScriptError& e) {
              EXPECT_EQ(std::string(e.what()), c.message);
              throw;
            }
          },
          ParticleScriptError);
      continue;
    }
    ParticleEmitter e;
    e.create();
    EXPECT_FALSE(e.compile(c.text.c_str())) << c.text;
    // The message is shared by all emitters and also set on success, so it is read before the next
    // compile.
    EXPECT_EQ(std::string(particle_compile_message), c.message) << c.text;
    // A failed compile leaves no sequences, even when the error comes after a sequence was opened
    // or completed, as in the rows with a property after a sequence.
    EXPECT_TRUE(e.sequences().empty());
  }
}

TEST(ParticleScriptTest, EventFactoryAndKeywordMessages) {
  // The row number is the event kind the factory must return, so the rows have to stay in this
  // order. The second column is the spelling used in messages.
  const char* names[][2] = {{"size", "Size"},
                            {"color", "Color"},
                            {"colorred", "ColorRed"},
                            {"colorgreen", "ColorGreen"},
                            {"colorblue", "ColorBlue"},
                            {"coloralpha", "ColorAlpha"},
                            {"velocity", "Velocity"},
                            {"velocityx", "VelocityX"},
                            {"velocityy", "VelocityY"},
                            {"velocityz", "VelocityZ"},
                            {"eventtimer", "EventTimer"}};
  // The limit must equal the number of rows in the table above.
  for (int kind = 0; kind < 11; ++kind) {
    auto ev = particle_create_event(names[kind][0]);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->kind, kind);
    EXPECT_TRUE(ev->can_fade());
    ParticleScriptTokenizer tok;
    // Gravity is a known property but no event, so every kind must refuse it by its own name, for
    // example "Expecting Size!". A right name without its equals sign gives the other message,
    // "Expecting = after Size."
    tok.tokenise("gravity = 1 }");
    try {
      ev->parse(&tok);
      // Reached only if parse accepts the wrong word; without it the test would pass with no
      // exception thrown.
      ADD_FAILURE() << names[kind][0];
    } catch (const ParticleScriptError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Expecting ") + names[kind][1] + "!");
    }
  }
  EXPECT_FALSE(particle_create_event("speed"));
}

TEST(ParticleScriptTest, GrammarEdges) {
  ParticleEmitter e;
  e.create();
  // An empty system block is valid, and the words after its closing brace are not looked at.
  EXPECT_TRUE(e.compile("ParticleSystem \"empty\" 1.00 { } anything ( here"));
  EXPECT_TRUE(e.sequences().empty());
  // FINAL before any lifetime is time 0; events sort by time; fade targets link by kind.
  misc_2.set_seed(3);
  ASSERT_TRUE(e.compile(sequence("final size = 2").c_str()));
  EXPECT_EQ(e.sequences()[0]->events[0]->time, 0.0f);
  // The events are written out of order on purpose. The same emitter is used again, and each
  // compile replaces the sequences of the one before.
  ASSERT_TRUE(e.compile(sequence("lifetime = 5 fade so at 3 size = 10 at 1 size = 4 initial size = 1 "
                                 "fade so final size = 0 at 2 colorred = 7")
                            .c_str()))
      << particle_compile_message;
  // This refers into the compiled sequence, so it must not be used after the next compile.
  const auto& ev = e.sequences()[0]->events;
  ASSERT_EQ(ev.size(), 5u);
  // The final event takes its time from the lifetime, 5.
  const float times[] = {0, 1, 2, 3, 5};
  // Targets are event numbers counted from 1, and 0 means none. The sizes at 0 and 1 both point to
  // event 4, the fading size at 3: the size at 1 is passed over because it does not fade. Event 4
  // points to event 5, the fading final size, and the red event has no later event of its kind.
  const int targets[] = {4, 4, 0, 5, 0};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ev[i]->time, times[i]);
    EXPECT_EQ(ev[i]->fade_target, targets[i]) << i;
  }
  // A quoted value of exactly four characters is empty, never negative.
  ASSERT_TRUE(e.compile(sequence("Texture = \"..\"").c_str()));
  // The four characters are the two quotes and the two dropped characters, which leaves a length
  // of 0. A three-character value such as "a" with its quotes is refused as too short.
  EXPECT_STREQ(e.sequences()[0]->texture_name, "");
}

}  // namespace
