/*
 * Builds trees of nodes whose child lists hold raw owning pointers, and keeps an optional
 * tree-view item in step with each node. The constructors append a node to its parent and mirror
 * it under a mirrored parent. The destructor first tears down the children and the item, and only
 * then unhooks the node from its parent's list. This is how Destroy and DestroyChildren free nodes
 * without editing any list themselves.
 */
#include "model/generic_node.h"

#include <algorithm>

#include "model/tree_mirror.h"
#include "shell/core/assertion.h"

namespace qb {

tGenericNode::tGenericNode(tGenericNode* parent) : parent_(parent) {
  if (!parent_) return;
  parent_->Append(this);
  if (parent_->treeNode_) {
    treeNode_ = parent_->treeNode_->AddChild();
    treeNode_->SetData(this);
  }
}

tGenericNode::tGenericNode(tTreeView* view) {
  if (!view) return;
  treeNode_ = view->AddTopItem();
  treeNode_->SetData(this);
}

// The view is fetched before the children go, so all item removals of the subtree happen inside
// one BeginUpdate/EndUpdate bracket.
tGenericNode::~tGenericNode() {
  tTreeView* view = treeNode_ ? &treeNode_->View() : nullptr;
  if (view) view->BeginUpdate();
  Pack();
  DestroyChildren();
  if (view) {
    view->DestroyItem(treeNode_);
    treeNode_ = nullptr;
    view->EndUpdate();
  }
  if (parent_) parent_->Remove(this);
}

void tGenericNode::AttachToView(tTreeView& view) {
  Check(parent_ == nullptr && treeNode_ == nullptr, "GenericNode");
  treeNode_ = view.AddTopItem();
  treeNode_->SetData(this);
  if (!name_.empty()) treeNode_->SetText(name_);
}

void tGenericNode::Destroy(tGenericNode* node) {
  std::unique_ptr<tGenericNode> owned(node);  // the destructor unhooks it from its parent
}

// Each Destroy shrinks items_ through the child's destructor, so every pass sees the new last
// entry. Null entries are popped by hand, since no destructor would remove them.
void tGenericNode::DestroyChildren() {
  while (!items_.empty()) {
    tGenericNode* last = items_.back();
    if (!last) {
      items_.pop_back();
      continue;
    }
    Destroy(last);  // removes itself from items_
  }
}

// Only one of the two places holds the name: while the node is mirrored, name_ is left as it was
// and GetName reads the item text.
void tGenericNode::SetName(std::string_view value) {
  if (treeNode_)
    treeNode_->SetText(value);
  else
    name_ = std::string(value);
}

std::string tGenericNode::GetName() const {
  return treeNode_ ? treeNode_->Text() : name_;
}

tGenericNode* tGenericNode::GetNode(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

int tGenericNode::IndexOf(const tGenericNode* node) const {
  const auto it = std::find(items_.begin(), items_.end(), node);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void tGenericNode::Exchange(int a, int b) {
  std::swap(items_.at(static_cast<size_t>(a)), items_.at(static_cast<size_t>(b)));
}

void tGenericNode::Pack() {
  std::erase(items_, nullptr);
}

void tGenericNode::Remove(tGenericNode* child) {
  const auto it = std::find(items_.begin(), items_.end(), child);
  if (it != items_.end()) items_.erase(it);
}

// Example: moving from index 3 to index 1 exchanges (3,2) and then (2,1). A target outside the
// list reaches Exchange, where at() throws std::out_of_range.
void tGenericNode::MoveToIndex(int newIndex) {
  if (!parent_) return;
  int current = parent_->IndexOf(this);
  while (newIndex < current) {
    parent_->Exchange(current, current - 1);
    --current;
  }
  while (newIndex > current) {
    parent_->Exchange(current, current + 1);
    ++current;
  }
}

void tGenericNode::SetParent(tGenericNode* newParent) {
  Check(treeNode_ == nullptr, "GenericNode");
  Check(newParent != nullptr, "GenericNode");
  if (newParent == parent_) return;
  // A node cannot become a child of itself or of one of its descendants.
  for (const tGenericNode* up = newParent; up; up = up->parent_)
    Check(up != this, "GenericNode");
  // The old parent drops the node before the new parent appends it, so the node stays in exactly
  // one child list.
  if (parent_) parent_->Remove(this);
  parent_ = newParent;
  parent_->Append(this);
}

}  // namespace qb
