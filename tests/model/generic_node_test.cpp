/*
 * Tests tGenericNode, a tree node that may mirror itself into a tree view. When the root is built
 * with a view, children made by NewChild get an item in that view. The item carries the node as
 * its data and holds its name. A root built with nullptr keeps the names in the nodes instead. The
 * tests cover index lookup, destroying, reordering and rehanging children, with FakeTreeView
 * counting items and logging the calls it receives.
 */
#include "model/generic_node.h"

#include <gtest/gtest.h>

#include "shell/core/assertion.h"
#include "support/fake_tree_view.h"

namespace qb {
namespace {

using test::FakeTreeItem;
using test::FakeTreeView;

// Reads the child names in index order through Count and GetNode.
std::vector<std::string> Names(const tGenericNode& node) {
  std::vector<std::string> names;
  for (int i = 0; i < node.Count(); ++i)
    names.push_back(node.GetNode(i)->GetName());
  return names;
}

std::unique_ptr<tGenericNode> RootWithChildren(const std::vector<std::string>& names) {
  // The cast picks the constructor that takes a parent node, so this root has neither a parent nor
  // a view.
  auto root = std::make_unique<tGenericNode>(static_cast<tGenericNode*>(nullptr));
  for (const auto& name : names)
    tGenericNode::NewChild<tGenericNode>(*root)->SetName(name);
  return root;
}

TEST(GenericNodeTest, ChildOfMirroredParentGetsLastChildItem) {
  FakeTreeView view;
  auto root = std::make_unique<tGenericNode>(&view);
  root->SetName("root");
  tGenericNode* a = tGenericNode::NewChild<tGenericNode>(*root);
  tGenericNode* b = tGenericNode::NewChild<tGenericNode>(*root);
  b->SetName("b");

  auto* rootItem = static_cast<FakeTreeItem*>(root->TreeNode());
  ASSERT_EQ(rootItem->Children().size(), 2u);
  EXPECT_EQ(rootItem->Children()[1], b->TreeNode());
  EXPECT_EQ(rootItem->Children()[0]->Data(), a);
  EXPECT_EQ(rootItem->Data(), root.get());
  // The item holds the name.
  EXPECT_EQ(b->GetName(), "b");
  EXPECT_EQ(static_cast<FakeTreeItem*>(b->TreeNode())->Text(), "b");
  // Renaming the view item changes what GetName returns, so for a mirrored node the name lives in
  // the item.
  rootItem->Children()[1]->SetText("renamed in the view");
  EXPECT_EQ(b->GetName(), "renamed in the view");
}

TEST(GenericNodeTest, UnmirroredTreeKeepsNamesInTheNodes) {
  auto root = RootWithChildren({"x", "y"});
  EXPECT_EQ(root->TreeNode(), nullptr);
  EXPECT_EQ(Names(*root), (std::vector<std::string>{"x", "y"}));
}

TEST(GenericNodeTest, GetNodeOutsideTheListIsNull) {
  auto root = RootWithChildren({"a", "b"});
  EXPECT_EQ(root->GetNode(-1), nullptr);
  EXPECT_EQ(root->GetNode(2), nullptr);
  EXPECT_NE(root->GetNode(1), nullptr);
}

TEST(GenericNodeTest, DestroyingAChildUnhooksItAndKeepsTheOrder) {
  auto root = RootWithChildren({"a", "b", "c"});
  tGenericNode::Destroy(root->GetNode(1));
  EXPECT_EQ(Names(*root), (std::vector<std::string>{"a", "c"}));
}

TEST(GenericNodeTest, DestroyingAMirroredSubtreeRemovesItsItemsInOneBatch) {
  FakeTreeView view;
  auto root = std::make_unique<tGenericNode>(&view);
  tGenericNode* folder = tGenericNode::NewChild<tGenericNode>(*root);
  tGenericNode::NewChild<tGenericNode>(*folder);
  tGenericNode::NewChild<tGenericNode>(*folder);
  // The root, the folder and its two children make four items.
  EXPECT_EQ(view.ItemCount(), 4u);
  // Clears the log so that only the calls made by Destroy are checked.
  view.calls.clear();

  tGenericNode::Destroy(folder);
  EXPECT_EQ(root->Count(), 0);
  EXPECT_EQ(view.ItemCount(), 1u);
  ASSERT_FALSE(view.calls.empty());
  EXPECT_EQ(view.calls.front(), "BeginUpdate");
  EXPECT_EQ(view.calls.back(), "EndUpdate");
  // Releasing the root removes the one item left, its own.
  root.reset();
  EXPECT_EQ(view.ItemCount(), 0u);
}

struct MoveCase {
  int from;
  int to;
  std::vector<std::string> expected;
};

class MoveToIndexTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MoveToIndexTest, OthersKeepTheirOrder) {
  auto root = RootWithChildren({"first", "second", "last"});
  root->GetNode(GetParam().from)->MoveToIndex(GetParam().to);
  EXPECT_EQ(Names(*root), GetParam().expected);
}

// A move takes the node out and reinserts it at the target index. Moving from 0 to 2 yields
// second, last, first, and moving a node to its own index changes nothing.
INSTANTIATE_TEST_SUITE_P(Table, MoveToIndexTest,
                         ::testing::Values(MoveCase{2, 0, {"last", "first", "second"}},
                                           MoveCase{0, 2, {"second", "last", "first"}},
                                           MoveCase{1, 1, {"first", "second", "last"}},
                                           MoveCase{1, 0, {"second", "first", "last"}}));

TEST(GenericNodeTest, SetParentRehangsAnUnmirroredNode) {
  auto root = RootWithChildren({"a", "b"});
  tGenericNode* a = root->GetNode(0);
  tGenericNode* b = root->GetNode(1);
  // Rehanging removes a from the root's list and makes it b's first child.
  a->SetParent(b);
  EXPECT_EQ(Names(*root), (std::vector<std::string>{"b"}));
  EXPECT_EQ(b->GetNode(0), a);
  EXPECT_EQ(a->Parent(), b);
  // A node cannot go below itself.
  EXPECT_THROW(b->SetParent(a), EAssertionFailed);
}

TEST(GenericNodeTest, SetParentOfAMirroredNodeIsRefused) {
  FakeTreeView view;
  auto root = std::make_unique<tGenericNode>(&view);
  tGenericNode* a = tGenericNode::NewChild<tGenericNode>(*root);
  tGenericNode* b = tGenericNode::NewChild<tGenericNode>(*root);
  try {
    // With a view attached, SetParent fails an assertion tagged with the unit name, and the node
    // stays under root.
    a->SetParent(b);
    FAIL() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Unit(), "GenericNode");
  }
  EXPECT_EQ(a->Parent(), root.get());
}

}  // namespace
}  // namespace qb
