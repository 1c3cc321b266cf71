/*
 * Exercises a tree of frames: the sibling links, the world matrices, the dirty flags and the
 * callbacks. The tests write a local matrix directly and then call invalidate(), since the write
 * alone marks nothing. get_world_matrix() then rebuilds stale ancestors from the top down before
 * the frame itself, and each rebuilt frame marks its children dirty. Callbacks run both on
 * invalidation and on rebuild, so the tests clear the log between the two where they count only
 * one.
 */
#include "engine3d/frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/math3d.h"
#include "tests/platform_v3d/v3d_test_env.h"

namespace {

void expect_matrix_near(const D3DMATRIX& a, const D3DMATRIX& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << "row " << r << " column " << c;
}

// Returns the children in list order and checks last_child, prev_sibling and parent on the way, so
// that every comparison of the result also covers the links the test does not name.
std::vector<Frame*> children_of(const Frame& f) {
  std::vector<Frame*> out;
  for (Frame* c = f.first_child; c; c = c->next_sibling) out.push_back(c);
  // The backward links must tell the same order.
  std::vector<Frame*> back;
  for (Frame* c = f.last_child; c; c = c->prev_sibling) back.insert(back.begin(), c);
  EXPECT_EQ(out, back);
  for (Frame* c : out) EXPECT_EQ(c->parent, &f);
  return out;
}

// Records the callbacks in order by name.
struct CallLog {
  std::vector<std::string> calls;
};
struct Named {
  CallLog* log;
  std::string name;
};
// The frame hands back only an untyped pointer, so the context given with this callback must be a
// Named that is still alive.
void record(void* context) {
  auto* n = static_cast<Named*>(context);
  n->log->calls.push_back(n->name);
}

TEST(FrameTest, FreshFrameIsCleanIdentity) {
  Frame f;
  D3DMATRIX id;
  matrix_identity(id);
  expect_matrix_near(f.local, id);
  expect_matrix_near(f.world, id);
  EXPECT_EQ(f.dirty, 0);
  EXPECT_EQ(f.parent, nullptr);
  EXPECT_EQ(f.first_child, nullptr);
  EXPECT_EQ(f.callback, nullptr);
  EXPECT_EQ(f.update(), 0);
}

TEST(FrameTest, ChildListsKeepOrderAndLinks) {
  Frame p, q, a, b, c;
  a.set_parent(&p);
  b.set_parent(&p);
  c.set_parent(&p);
  EXPECT_EQ(children_of(p), (std::vector<Frame*>{&a, &b, &c}));

  // Setting the current parent again changes nothing, not even the order.
  a.set_parent(&p);
  EXPECT_EQ(children_of(p), (std::vector<Frame*>{&a, &b, &c}));

  // Detaching the middle child links the first and the third.
  b.detach();
  EXPECT_EQ(children_of(p), (std::vector<Frame*>{&a, &c}));
  EXPECT_EQ(a.next_sibling, &c);
  EXPECT_EQ(c.prev_sibling, &a);
  EXPECT_EQ(b.parent, nullptr);
  EXPECT_EQ(b.prev_sibling, nullptr);
  EXPECT_EQ(b.next_sibling, nullptr);

  // Re-parenting moves a child to the end of its new parent's list.
  b.set_parent(&q);
  a.set_parent(&q);
  EXPECT_EQ(children_of(q), (std::vector<Frame*>{&b, &a}));
  EXPECT_EQ(children_of(p), (std::vector<Frame*>{&c}));

  // Detaching the only child empties the list.
  c.detach();
  EXPECT_EQ(p.first_child, nullptr);
  EXPECT_EQ(p.last_child, nullptr);
}

TEST(FrameTest, RefusesAParentBelowItself) {
  Frame root, child, grandchild;
  child.set_parent(&root);
  grandchild.set_parent(&child);
  // Accepting this would close a loop in which a walk up the parents finds no end. The call is
  // refused without an error, and root stays without a parent.
  root.set_parent(&grandchild);
  EXPECT_EQ(root.parent, nullptr);
  child.set_parent(&child);
  EXPECT_EQ(child.parent, &root);
  EXPECT_EQ(children_of(root), (std::vector<Frame*>{&child}));
}

TEST(FrameTest, WorldIsLocalTimesParentWorld) {
  Frame root, child, grandchild;
  child.set_parent(&root);
  grandchild.set_parent(&child);
  matrix_rotation_z(root.local, 0.5f);
  matrix_set_position(root.local, {10, 0, 0});
  root.invalidate();
  matrix_translation(child.local, {1, 2, 3});
  child.invalidate();
  matrix_rotation_x(grandchild.local, -0.3f);
  grandchild.invalidate();

  D3DMATRIX expected_child, expected_grandchild;
  // Vectors are rows here, so the local matrix comes first and the parent's world second. The root
  // has no parent, so its local matrix serves as its world matrix.
  matrix_multiply(expected_child, child.local, root.local);
  matrix_multiply(expected_grandchild, grandchild.local, expected_child);
  expect_matrix_near(*grandchild.get_world_matrix(), expected_grandchild);
  expect_matrix_near(child.world, expected_child);
  EXPECT_EQ(root.dirty, 0);
  EXPECT_EQ(child.dirty, 0);
  EXPECT_EQ(grandchild.dirty, 0);

  // A point carried by the grandchild's world matrix.
  D3DVECTOR p;
  // The grandchild only rotates, so its origin coincides with the child's origin, which lies at 1,
  // 2, 3 in the root's space.
  point_transform(p, {0, 0, 0}, *grandchild.get_world_matrix());
  D3DVECTOR q;
  point_transform(q, {1, 2, 3}, root.local);
  EXPECT_NEAR(p.x, q.x, 1e-5f);
  EXPECT_NEAR(p.y, q.y, 1e-5f);
  EXPECT_NEAR(p.z, q.z, 1e-5f);
}

TEST(FrameTest, ReparentingAloneKeepsTheOldWorldUntilInvalidated) {
  Frame a, b, child;
  matrix_translation(a.local, {1, 0, 0});
  a.invalidate();
  matrix_translation(b.local, {0, 5, 0});
  b.invalidate();
  matrix_translation(child.local, {0, 0, 7});
  child.invalidate();
  child.set_parent(&a);
  // Both parents are made clean before the move; a dirty b would rebuild and mark its new child
  // dirty, hiding what set_parent() alone does.
  a.update();
  b.update();
  // Copied by value, because the returned pointer leads to a matrix that is rebuilt later. Its
  // position is 1, 0, 7; after the move to b and the invalidation it becomes 0, 5, 7.
  D3DMATRIX old_world = *child.get_world_matrix();
  EXPECT_EQ(old_world.m[3][0], 1.0f);

  child.set_parent(&b);  // b is clean: no rebuild
  expect_matrix_near(*child.get_world_matrix(), old_world);
  child.invalidate();
  D3DMATRIX expected;
  matrix_multiply(expected, child.local, b.world);
  expect_matrix_near(*child.get_world_matrix(), expected);
}

TEST(FrameTest, CallbacksOnInvalidateAndRebuildInOrder) {
  // The log and the names are declared before the frames, so they are destroyed after the frames
  // that point to them.
  CallLog log;
  Named gp_name{&log, "grandparent"}, p_name{&log, "parent"}, c_name{&log, "child"};
  Frame grandparent(&gp_name, record), parent(&p_name, record), child(&c_name, record);
  parent.set_parent(&grandparent);
  child.set_parent(&parent);
  child.get_world_matrix();
  log.calls.clear();

  // Invalidation calls the callback once; the following update a second time.
  child.invalidate();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"child"}));
  EXPECT_EQ(child.update(), 1);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"child", "child"}));

  // A clean frame with clean ancestors: no rebuild, no callback.
  log.calls.clear();
  EXPECT_EQ(child.update(), 0);
  EXPECT_TRUE(log.calls.empty());

  // A changed grandparent rebuilds grandparent, parent and child in that order.
  matrix_translation(grandparent.local, {3, 0, 0});
  grandparent.invalidate();
  log.calls.clear();
  // Only the grandparent was invalidated, yet each rebuild marks the next level dirty, so all
  // three run their callbacks from the top down.
  child.get_world_matrix();
  EXPECT_EQ(log.calls, (std::vector<std::string>{"grandparent", "parent", "child"}));
  EXPECT_EQ(child.world.m[3][0], 3.0f);

  // set_callback replaces both; null silences.
  grandparent.set_callback(nullptr, nullptr);
  log.calls.clear();
  grandparent.invalidate();
  grandparent.update();
  EXPECT_TRUE(log.calls.empty());
}

TEST(FrameTest, RebuildMarksSiblingsDirty) {
  Frame parent, a, b;
  a.set_parent(&parent);
  b.set_parent(&parent);
  a.get_world_matrix();
  b.get_world_matrix();
  matrix_translation(parent.local, {0, 0, 4});
  parent.invalidate();
  a.get_world_matrix();  // rebuilds the parent, which marks both children
  // The sibling is only marked here; its matrix is rebuilt on the next request, which then gives
  // the parent's new z of 4.
  EXPECT_EQ(b.dirty, 1);
  EXPECT_EQ(b.get_world_matrix()->m[3][2], 4.0f);
}

TEST(FrameTest, DestroyedFrameUnlinksItself) {
  Frame parent, grandchild;
  {
    // The inner scope destroys middle while its parent and child live on. Its destructor must
    // clear the links on both sides, or they would point to a dead frame. The orphan is not marked
    // dirty, so its update() returns 0.
    Frame middle;
    middle.set_parent(&parent);
    grandchild.set_parent(&middle);
  }
  EXPECT_EQ(parent.first_child, nullptr);
  EXPECT_EQ(grandchild.parent, nullptr);
  EXPECT_EQ(grandchild.update(), 0);
}

}  // namespace
