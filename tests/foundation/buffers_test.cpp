/*
 * Checks two owners of raw bytes, a block of set size and a queue that grows by pages, through
 * their sizes, contents and copies. The allocation count in mem, taken before and after, shows
 * that storage is released with its owner.
 */
#include <cstring>

#include "foundation/blob.h"
#include "foundation/mem.h"
#include "foundation/v_queue.h"
#include "tests/support/test_support.h"

namespace {

TEST(Blob, OwnsItsBytes) {
  const int32_t live = mem.count;
  {
    Blob b(8);
    EXPECT_EQ(b.size(), 8);
    EXPECT_EQ(static_cast<uint8_t*>(b.data())[0], 0xEE);
    std::memcpy(b.data(), "abcdefg", 8);
    Blob c(b);
    EXPECT_STREQ(static_cast<char*>(c.data()), "abcdefg");
    Blob d;
    EXPECT_EQ(d.data(), nullptr);
    d = b;
    EXPECT_EQ(d.size(), 8);
    EXPECT_STREQ(static_cast<char*>(d.data()), "abcdefg");
    EXPECT_EQ(d.resize(3), 3);
    // One allocation each for b, c and d; the assignment and the resize leave no old block behind.
    EXPECT_EQ(mem.count, live + 3);
  }
  EXPECT_EQ(mem.count, live);
}

TEST(VQueue, ReserveRoundsUpToTheNextPage) {
  // Capacity is the next multiple of 4096 strictly above the request: 4095 gives 4096, but 4096
  // gives 8192.
  struct Case {
    int reserve, capacity;
  } cases[] = {{4096, 8192}, {100, 4096}, {4095, 4096}, {8191, 8192}};
  for (const Case& c : cases) {
    VQueue q(10);
    q.reserve(c.reserve);
    EXPECT_EQ(q.capacity(), c.capacity) << c.reserve;
  }
}

TEST(VQueue, GrowsOnFirstAppendAndKeepsTheReadOffset) {
  const int32_t live = mem.count;
  { VQueue empty; }
  EXPECT_EQ(mem.count, live);
  VQueue q;
  std::memcpy(q.append_space(10), "0123456789", 10);
  EXPECT_EQ(q.capacity(), 4096);
  EXPECT_EQ(q.read_pointer, q.data());
  q.read_pointer = q.data() + 4;
  // 10 + 5000 bytes exceed the 4096 held, so read_pointer must be set again from its offset of 4.
  q.append_space(5000);  // the block moves
  EXPECT_EQ(q.read_pointer, q.data() + 4);
  EXPECT_EQ(*q.read_pointer, '4');
  EXPECT_EQ(q.size(), 5010);

  VQueue copy(q);
  EXPECT_EQ(copy.read_pointer, copy.data() + 4);
  EXPECT_EQ(std::memcmp(copy.data(), "0123456789", 10), 0);

  // Consuming shifts the rest to the front, so read offset 4 becomes 1.
  EXPECT_EQ(q.consume(3), 3);
  EXPECT_EQ(q.read_pointer, q.data() + 1);
  EXPECT_EQ(*q.data(), '3');
  EXPECT_EQ(q.consume(0), 0);
  EXPECT_EQ(q.consume(99999), 5007);
  EXPECT_EQ(q.size(), 0);
  EXPECT_EQ(q.read_pointer, q.data());

  VQueue a(16), b(16);
  std::memcpy(a.append_space(2), "ab", 2);
  std::memcpy(b.append_space(3), "cde", 3);
  a.append(b);
  EXPECT_EQ(a.size(), 5);
  EXPECT_EQ(std::memcmp(a.data(), "abcde", 5), 0);
  a.swap(b);
  EXPECT_EQ(a.size(), 3);
  EXPECT_EQ(b.size(), 5);
  b.clear();
  EXPECT_EQ(b.size(), 0);
}

}  // namespace
