#pragma once
// The mirror of a model tree in a tree-view control. The model only needs these
// operations; the desktop program binds them to its widgets, the tests record them.
// Items are owned by their view; a node that has a mirror item destroys it through
// the view when the node goes.

#include <string>
#include <string_view>

namespace qb {

class tGenericNode;
class tTreeView;

class tTreeItem {
 public:
  virtual void SetText(std::string_view text) = 0;
  virtual std::string Text() const = 0;
  // The node the item shows (its data pointer).
  virtual void SetData(tGenericNode* node) = 0;
  virtual tGenericNode* Data() const = 0;
  // Appends a new child item with empty text as the last child of this item.
  virtual tTreeItem* AddChild() = 0;
  virtual void Expand() = 0;
  virtual tTreeView& View() = 0;

  virtual ~tTreeItem() = default;
};

class tTreeView {
 public:
  // Adds a new top-level item with empty text.
  virtual tTreeItem* AddTopItem() = 0;
  // Destroys an item and all its child items.
  virtual void DestroyItem(tTreeItem* item) = 0;
  // A batch of changes: no repaint between the two calls.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;

  virtual ~tTreeView() = default;
};

}  // namespace qb
