#pragma once
// The common base of every tree of the model: rule sets, rules, primitive rules and the
// folders of the version tree. A node is an ordered list of its children and a child of
// its parent. It may be mirrored by an item of a tree view; while it is, the item holds
// the node's name, so that model and display never disagree about a name.
//
// Ownership: a node owns its children and its mirror item. Destroying a node destroys its
// subtree and the mirrored items, and unhooks the node from its parent. Children are made
// with NewChild (the parent owns them) and destroyed with Destroy; roots are held in a
// std::unique_ptr.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qb {

class tTreeItem;
class tTreeView;

class tGenericNode {
 public:
  // An empty node, appended to `parent` when it is given; under a mirrored parent the node
  // gets a new mirror item as the last child of the parent's item.
  explicit tGenericNode(tGenericNode* parent);
  // A parentless node; with a view, a new top-level item becomes its mirror.
  explicit tGenericNode(tTreeView* view);
  virtual ~tGenericNode();

  tGenericNode(const tGenericNode&) = delete;
  tGenericNode& operator=(const tGenericNode&) = delete;

  // Creates a child of type T owned by `parent` and returns it.
  template <typename T, typename... Args>
  static T* NewChild(tGenericNode& parent, Args&&... args) {
    auto child = std::make_unique<T>(&parent, std::forward<Args>(args)...);
    return child.release();  // the parent's list owns it now
  }
  // Destroys a node that a parent owns (or any node not held elsewhere).
  static void Destroy(tGenericNode* node);

  virtual void SetName(std::string_view value);
  std::string GetName() const;

  int Count() const { return static_cast<int>(items_.size()); }
  // The child at `index`, or null outside 0 .. Count()-1.
  tGenericNode* GetNode(int index) const;
  int IndexOf(const tGenericNode* node) const;
  void Exchange(int a, int b);
  // Removes empty entries from the child list.
  void Pack();

  tGenericNode* Parent() const { return parent_; }
  tTreeItem* TreeNode() const { return treeNode_; }

  // Moves the node to `newIndex` in its parent's list by exchanges with its neighbours; the
  // other children keep their order. Nothing for a root. The mirror item is not moved.
  void MoveToIndex(int newIndex);
  // Re-hangs the node under another parent. Refused (assertion "GenericNode") while the
  // node has a mirror item.
  void SetParent(tGenericNode* newParent);

 protected:
  // Destroys all children, last first.
  void DestroyChildren();
  // Gives a parentless node without a mirror a new top-level item of `view` as its mirror
  // (for roots of derived classes, whose own constructors take no view).
  void AttachToView(tTreeView& view);

 private:
  void Append(tGenericNode* child) { items_.push_back(child); }
  void Remove(tGenericNode* child);

  std::vector<tGenericNode*> items_;  // owned children
  tGenericNode* parent_ = nullptr;
  tTreeItem* treeNode_ = nullptr;
  std::string name_;
};

}  // namespace qb
