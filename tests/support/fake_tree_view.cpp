/*
 * Make is the one place where items are created, and items_ owns them; parents and top_ hold only
 * raw pointers. DestroyItem unlinks the item from its parent or from top_, and then Forget frees
 * it with its whole subtree.
 */
#include "support/fake_tree_view.h"

#include <algorithm>

namespace qb::test {

void FakeTreeItem::SetText(std::string_view text) {
  text_ = std::string(text);
  view_.calls.push_back("SetText " + text_);
}

tTreeItem* FakeTreeItem::AddChild() {
  view_.calls.push_back("AddChild");
  FakeTreeItem* child = view_.Make(this);
  children_.push_back(child);
  return child;
}

tTreeView& FakeTreeItem::View() {
  return view_;
}

FakeTreeItem* FakeTreeView::Make(FakeTreeItem* parent) {
  items_.push_back(std::make_unique<FakeTreeItem>(*this, parent));
  return items_.back().get();
}

tTreeItem* FakeTreeView::AddTopItem() {
  calls.push_back("AddTopItem");
  FakeTreeItem* item = Make(nullptr);
  top_.push_back(item);
  return item;
}

void FakeTreeView::Forget(FakeTreeItem* item) {
  for (FakeTreeItem* child : std::vector<FakeTreeItem*>(item->children_))
    Forget(child);
  // Children are freed first, because freeing the item first would destroy the children_ list the
  // recursion reads.
  std::erase_if(items_, [item](const auto& owned) { return owned.get() == item; });
}

void FakeTreeView::DestroyItem(tTreeItem* item) {
  calls.push_back("DestroyItem");
  auto* fake = static_cast<FakeTreeItem*>(item);
  if (fake->parent_)
    std::erase(fake->parent_->children_, fake);
  else
    std::erase(top_, fake);
  Forget(fake);
}

}  // namespace qb::test
