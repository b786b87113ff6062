/*
 * Implements the lists that hold report objects as raw pointers and free them only when they own
 * them. Ownership is fixed at construction and checked on every add. Named lookup compares
 * upper-cased names in a linear scan and skips entries that are not named objects.
 */
#include "shell/core/report_lists.h"

#include <stdexcept>

#include "platform/name_policy.h"

namespace qb {

ECl_TObjList::~ECl_TObjList() {
  // Frees the objects when the list owns them.
  Clear();
}

ECl_TObject* ECl_TObjList::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

ECl_TObject* ECl_TObjList::Add(std::unique_ptr<ECl_TObject> item) {
  // The check comes before release, so on this exception the unique_ptr still holds the item and
  // frees it.
  if (!ownsObjects_) throw std::logic_error("ECl_TObjList: the list does not own its objects");
  items_.reserve(items_.size() + 1);  // no allocation failure after the release below
  ECl_TObject* raw = item.release();
  items_.push_back(raw);
  return raw;
}

ECl_TObject* ECl_TObjList::AddReference(ECl_TObject& item) {
  if (ownsObjects_) throw std::logic_error("ECl_TObjList: the list owns its objects");
  // The list never frees this object, so the caller must keep it alive while it is listed.
  items_.push_back(&item);
  return &item;
}

void ECl_TObjList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  ECl_TObject* item = items_[static_cast<std::size_t>(index)];
  // The pointer is taken out of the vector before the object is deleted; an out-of-range index was
  // ignored above.
  items_.erase(items_.begin() + index);
  if (ownsObjects_) delete item;
}

void ECl_TObjList::Clear() {
  std::vector<ECl_TObject*> items;
  // The swap empties the list before any object is deleted, so a destructor that looks at this
  // list sees it empty.
  items.swap(items_);
  if (!ownsObjects_) return;
  for (ECl_TObject* item : items)
    delete item;
}

bool SameObjectName(std::string_view a, std::string_view b) {
  return UpperCase(a) == UpperCase(b);
}

int ECl_TNamedObjList::IndexOf(std::string_view name) const {
  // The wanted name is upper-cased once; each entry's name is upper-cased at its own comparison.
  const std::string wanted = UpperCase(name);
  for (int i = 0; i < Count(); ++i) {
    const auto* named = dynamic_cast<const ECl_TNamedObject*>(Item(i));
    if (named && UpperCase(named->Name()) == wanted) return i;
  }
  return -1;
}

ECl_TNamedObject* ECl_TNamedObjList::Find(std::string_view name) const {
  const int index = IndexOf(name);
  return index < 0 ? nullptr : dynamic_cast<ECl_TNamedObject*>(Item(index));
}

}  // namespace qb
