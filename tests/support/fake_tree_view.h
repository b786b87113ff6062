/*
 * FakeTreeView owns every FakeTreeItem, while each item keeps a reference to its view, a raw
 * parent pointer and raw child pointers. Items and the view both append to the view's single
 * `calls` list, so a test sees their operations in one order.
 */
#pragma once
// A tree view for tests: holds its items in memory and records every call.

#include <memory>
#include <string>
#include <vector>

#include "model/tree_mirror.h"

namespace qb::test {

class FakeTreeView;

class FakeTreeItem : public tTreeItem {
 public:
  FakeTreeItem(FakeTreeView& view, FakeTreeItem* parent) : view_(view), parent_(parent) {}

  void SetText(std::string_view text) override;
  std::string Text() const override { return text_; }
  void SetData(tGenericNode* node) override { data_ = node; }
  tGenericNode* Data() const override { return data_; }
  tTreeItem* AddChild() override;
  void Expand() override { expanded_ = true; }
  tTreeView& View() override;

  FakeTreeItem* Parent() const { return parent_; }
  const std::vector<FakeTreeItem*>& Children() const { return children_; }
  bool Expanded() const { return expanded_; }

 private:
  friend class FakeTreeView;
  FakeTreeView& view_;
  // Null for a top item; DestroyItem uses it to pick the list to unlink from.
  FakeTreeItem* parent_;
  std::vector<FakeTreeItem*> children_;
  std::string text_;
  tGenericNode* data_ = nullptr;
  bool expanded_ = false;
};

class FakeTreeView : public tTreeView {
 public:
  tTreeItem* AddTopItem() override;
  void DestroyItem(tTreeItem* item) override;
  void BeginUpdate() override { calls.push_back("BeginUpdate"); }
  void EndUpdate() override { calls.push_back("EndUpdate"); }

  const std::vector<FakeTreeItem*>& TopItems() const { return top_; }
  // Number of items that exist now.
  size_t ItemCount() const { return items_.size(); }

  std::vector<std::string> calls;

 private:
  friend class FakeTreeItem;
  FakeTreeItem* Make(FakeTreeItem* parent);
  void Forget(FakeTreeItem* item);

  // The only owners: erasing an entry frees the item, so its pointer must already be gone from
  // top_ or from its parent's children_.
  std::vector<std::unique_ptr<FakeTreeItem>> items_;
  std::vector<FakeTreeItem*> top_;
};

}  // namespace qb::test
