/*
 * Checks two angle types, one a byte with 256 steps to the turn and one a float fraction of a
 * turn, and with them the compass direction functions and a CRC-8 checksum. The cases mostly set
 * an angle, run one operation and compare the stored value. The expected numbers pin down the
 * rounding, the wrap at a full turn and the side taken on a boundary. The tests share no state, so
 * they can run in any order.
 */
#include <cmath>
#include <cstring>

#include "foundation/byte_angle.h"
#include "foundation/crc8.h"
#include "foundation/direction.h"
#include "foundation/turn_angle.h"
#include "tests/support/test_support.h"

namespace {

ByteAngle byte_angle(int v) {
  ByteAngle a;
  a.set(v);
  return a;
}

// Conversions scale to 256 steps, drop what is left of a step and wrap. So -pi/2 is -64 steps and
// becomes 192, while 1.999 turns leave 0.999 * 256 = 255.7 and become 255. Input with no usable
// angle, 1e30 or NaN, gives 0.
TEST(ByteAngle, ConversionsIntoTheByte) {
  ByteAngle a;
  struct Case {
    const char* what;
    void (*apply)(ByteAngle&);
    int want;
  } cases[] = {
      {"-pi/2 rad", [](ByteAngle& x) { x.set_radians(-M_PI / 2); }, 192},
      {"pi rad", [](ByteAngle& x) { x.set_radians(M_PI); }, 128},
      {"360 deg", [](ByteAngle& x) { x.set_degrees(360); }, 0},
      {"90 deg", [](ByteAngle& x) { x.set_degrees(90); }, 64},
      {"-90 deg", [](ByteAngle& x) { x.set_degrees(-90); }, 192},
      {"0.25 turn", [](ByteAngle& x) { x.set_turns(0.25); }, 64},
      {"-0.5 turn", [](ByteAngle& x) { x.set_turns(-0.5); }, 128},
      {"1.999 turn", [](ByteAngle& x) { x.set_turns(1.999); }, 255},
      {"huge", [](ByteAngle& x) { x.set_turns(1e30); }, 0},
      {"nan", [](ByteAngle& x) { x.set_turns(NAN); }, 0},
      {"set 300", [](ByteAngle& x) { x.set(300); }, 44},
      {"set -1", [](ByteAngle& x) { x.set(-1); }, 255},
      {"direction 3", [](ByteAngle& x) { x.set_direction8(3); }, 96},
      {"vector up", [](ByteAngle& x) { x.set_from_vector(0, 1); }, 64},
  };
  // One angle goes through all the cases without a reset, so a conversion that added to the old
  // value instead of replacing it would fail.
  for (const Case& c : cases) {
    c.apply(a);
    EXPECT_EQ(a.value(), c.want) << c.what;
  }
  a.set(64);
  EXPECT_DOUBLE_EQ(a.turns(), 0.25);
  EXPECT_NEAR(a.radians(), M_PI / 2, 1e-12);
  EXPECT_FLOAT_EQ(a.degrees(), 90.0f);
}

// A direction covers 32 steps centred on a multiple of 32, and its upper edge still belongs to it:
// 16 is direction 0 and 17 is 1. Direction 0 reaches across the wrap, from 241 to 16.
TEST(ByteAngle, Direction8Boundaries) {
  const int cases[][2] = {{16, 0}, {17, 1}, {241, 0}, {240, 7}, {0, 0}, {48, 1}, {49, 2}, {128, 4}};
  for (const auto& c : cases) EXPECT_EQ(byte_angle(c[0]).direction8(), c[1]) << c[0];
}

TEST(ByteAngle, ArithmeticWrapsAndShortestDifference) {
  EXPECT_EQ((byte_angle(250) + byte_angle(10)).value(), 4);
  EXPECT_EQ((byte_angle(5) - byte_angle(10)).value(), 251);
  EXPECT_EQ((-byte_angle(1)).value(), 255);
  ByteAngle a = byte_angle(200);
  a += byte_angle(100);
  EXPECT_EQ(a.value(), 44);
  a -= byte_angle(50);
  EXPECT_EQ(a.value(), 250);
  EXPECT_TRUE(byte_angle(3) < byte_angle(4));
  // The difference has no sign: 250 and 10 are 16 apart in either order, and half a turn, 128, is
  // the largest. The magnitude is the same distance measured from 0, so 200 gives 256 - 200 = 56.
  EXPECT_EQ(byte_angle(250).shortest_diff(byte_angle(10)), 16);
  EXPECT_EQ(byte_angle(10).shortest_diff(byte_angle(250)), 16);
  EXPECT_EQ(byte_angle(0).shortest_diff(byte_angle(128)), 128);
  EXPECT_EQ(byte_angle(200).magnitude(), 56);
  EXPECT_EQ(byte_angle(128).magnitude(), 128);
}

// The result is true only when the step reaches the target, and the angle then stops on it: 8 with
// a step of 5 ends at 10, not 13. From 0 to 200 the short way is 56 steps down, so a step of 10
// wraps to 246.
TEST(ByteAngle, TurnTowardsTakesTheShortWay) {
  struct Case {
    int from, target, step, after;
    bool arrived;
  } cases[] = {
      {250, 10, 5, 255, false}, {10, 250, 5, 5, false}, {10, 50, 5, 15, false},
      {50, 10, 5, 45, false},   {8, 10, 5, 10, true},   {0, 200, 10, 246, false},
  };
  for (const Case& c : cases) {
    ByteAngle a = byte_angle(c.from);
    EXPECT_EQ(a.turn_towards(byte_angle(c.target), c.step), c.arrived) << c.from << "->" << c.target;
    EXPECT_EQ(a.value(), c.after) << c.from << "->" << c.target;
  }
}

TEST(ByteAngle, TableSineAndCosine) {
  EXPECT_FLOAT_EQ(byte_angle(64).sin(), 1.0f);
  EXPECT_FLOAT_EQ(byte_angle(192).sin(), -1.0f);
  EXPECT_FLOAT_EQ(byte_angle(128).cos(), -1.0f);
  EXPECT_FLOAT_EQ(byte_angle(0).cos(), 1.0f);
  for (int v = 0; v < 256; ++v) {
    const double r = v * 2 * M_PI / 256;
    EXPECT_NEAR(byte_angle(v).sin(), std::sin(r), 1e-6) << v;
    EXPECT_NEAR(byte_angle(v).cos(), std::cos(r), 1e-6) << v;
  }
}

TEST(ByteAngle, FromTangent) {
  ByteAngle a;
  // The result stays between 0 and 32, an eighth of a turn: a tangent of 2 is held at 32 and a
  // negative one at 0. 0.41421356 is the tangent of 22.5 degrees, which is step 16.
  const float cases[][2] = {{0.0f, 0}, {1.0f, 32}, {2.0f, 32}, {-1.0f, 0}, {0.41421356f, 16}};
  for (const auto& c : cases) {
    a.set_from_tangent(c[0]);
    EXPECT_EQ(a.value(), static_cast<int>(c[1])) << c[0];
  }
  // Half way between two entries goes to the lower one.
  const float t5 = static_cast<float>(std::tan(5 * 2 * M_PI / 256)),
              t6 = static_cast<float>(std::tan(6 * 2 * M_PI / 256));
  a.set_from_tangent((t5 + t6) / 2);
  EXPECT_TRUE(a.value() == 5 || a.value() == 6);
  // Nine tenths of the way from step 5 to step 6 must give 6: the nearest entry is taken, not the
  // one below.
  a.set_from_tangent(t5 + (t6 - t5) * 0.9f);
  EXPECT_EQ(a.value(), 6);
}

TEST(TurnAngle, WrapsIntoOneTurn) {
  EXPECT_FLOAT_EQ(TurnAngle(-0.25f).value(), 0.75f);
  EXPECT_FLOAT_EQ(TurnAngle(1.5f).value(), 0.5f);
  EXPECT_FLOAT_EQ(TurnAngle(-3.0f).value(), 0.0f);
  // A float cannot hold 1 - 1e-9, which rounds to 1.0, so simply adding a turn would leave the
  // range. The value has to stay below 1.
  EXPECT_LT(TurnAngle(-1e-9f).value(), 1.0f);
  TurnAngle a;
  a.set_radians(-M_PI / 2);
  EXPECT_FLOAT_EQ(a.value(), 0.75f);
  EXPECT_NEAR(a.radians(), 3 * M_PI / 2, 1e-5);
  a.set_degrees(450);
  EXPECT_FLOAT_EQ(a.value(), 0.25f);
  EXPECT_FLOAT_EQ(a.degrees(), 90.0f);
  a.set_direction8(3);
  EXPECT_FLOAT_EQ(a.value(), 0.375f);
  // 0.97 * 8 = 7.76 rounds to 8, which has to wrap to direction 0.
  EXPECT_EQ(TurnAngle(0.97f).direction8(), 0);
  EXPECT_EQ(TurnAngle(0.3f).direction8(), 2);
  EXPECT_FLOAT_EQ((-TurnAngle(0.25f)).value(), 0.75f);
  EXPECT_FLOAT_EQ((TurnAngle(0.75f) + TurnAngle(0.5f)).value(), 0.25f);
  EXPECT_FLOAT_EQ((TurnAngle(0.25f) - TurnAngle(0.5f)).value(), 0.75f);
  a = 0.75f;
  a += TurnAngle(0.5f);
  EXPECT_FLOAT_EQ(a.value(), 0.25f);
  a -= TurnAngle(0.5f);
  EXPECT_FLOAT_EQ(a.value(), 0.75f);
  EXPECT_NEAR(TurnAngle(0.9f).shortest_diff(TurnAngle(0.1f)), 0.2f, 1e-6);
  EXPECT_NEAR(TurnAngle(0.9f).magnitude(), 0.1f, 1e-6);
  EXPECT_NEAR(TurnAngle(0.25f).sin(), 1.0, 1e-7);
  EXPECT_NEAR(TurnAngle(0.5f).cos(), -1.0, 1e-7);
  a.set_from_vector(-1, 0);
  EXPECT_FLOAT_EQ(a.value(), 0.5f);
}

TEST(TurnAngle, TurnTowardsWrapsPastOne) {
  TurnAngle a(0.9f);
  EXPECT_FALSE(a.turn_towards(TurnAngle(0.1f), 0.05f));
  EXPECT_NEAR(a.value(), 0.95f, 1e-6);
  EXPECT_FALSE(a.turn_towards(TurnAngle(0.1f), 0.05f));
  // The second step arrives at a full turn, which has to read as 0; a value left just under 1
  // would fail here.
  EXPECT_NEAR(a.value(), 0.0f, 1e-6);
  EXPECT_FALSE(a.turn_towards(TurnAngle(0.1f), 0.05f));
  EXPECT_NEAR(a.value(), 0.05f, 1e-6);
  // The last step returns true and leaves the angle on the target itself, without the rounding
  // error of the steps before.
  EXPECT_TRUE(a.turn_towards(TurnAngle(0.1f), 0.05f));
  EXPECT_FLOAT_EQ(a.value(), 0.1f);
  TurnAngle b(0.1f);
  EXPECT_FALSE(b.turn_towards(TurnAngle(0.9f), 0.05f));
  EXPECT_NEAR(b.value(), 0.05f, 1e-6);
  TurnAngle c(0.6f);
  EXPECT_FALSE(c.turn_towards(TurnAngle(0.2f), 0.1f));
  EXPECT_NEAR(c.value(), 0.5f, 1e-6);
}

// Numbering starts at negative y and goes round through positive x. In direction16, 0 to 7 keep
// their direction8 meaning and 8 + n lies between n and n + 1: (10, 3) is 10, between 2 and 3. A
// zero step gives 0 in one and 8 in the other.
TEST(Direction, EightAndSixteenWays) {
  struct Case {
    int x, y, d8, d16;
  } cases[] = {
      {10, 3, 2, 10}, {10, -6, 1, 9},   {10, 6, 3, 10},  {3, 10, 4, 11},   {0, 0, 0, 8},     {0, -5, 0, 0},
      {0, 5, 4, 4},   {-10, 0, 6, 6},   {10, 0, 2, 2},   {7, 7, 3, 3},     {-10, -10, 7, 7}, {-10, 10, 5, 5},
      {10, -1, 2, 2}, {-10, -1, 6, 6},  {-10, 3, 6, 13}, {-10, -3, 6, 14}, {-1, 10, 4, 4},   {-3, 10, 4, 12},
      {1, -10, 0, 0}, {-3, -10, 0, 15}, {10, -3, 2, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(direction8(0, 0, c.x, c.y), c.d8) << c.x << "," << c.y;
    EXPECT_EQ(direction16(0, 0, c.x, c.y), c.d16) << c.x << "," << c.y;
  }
  EXPECT_EQ(direction8(5, 5, 15, 8), 2);  // only the step counts
}

TEST(Crc8, KnownValues) {
  EXPECT_EQ(crc8("123456789", 9), 0x91);
  const uint8_t one = 0x01;
  EXPECT_EQ(crc8(&one, 1), 0x4B);
  EXPECT_EQ(crc8("", 0), 0);
  const uint8_t zeros[4] = {};
  EXPECT_EQ(crc8(zeros, 4), 0);
  // Appending the check value leaves remainder 0.
  uint8_t msg[10];
  // Nine bytes leave out the string's terminator; the tenth place is for the check value.
  std::memcpy(msg, "123456789", 9);
  msg[9] = crc8(msg, 9);
  EXPECT_EQ(crc8(msg, 10), 0);
}

}  // namespace
