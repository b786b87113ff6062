#pragma once
// An index from names to the entries of an ordered list, so that finding an entry by
// name costs the same in a folder of ten entries as in one of a hundred thousand. It
// answers exactly what a scan of the list from the last entry to the first would: the
// last entry of that name. Names compare exactly (the file-system policy).

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qb {

template <typename Entry>
class tNameIndex {
 public:
  // Finds the list position of an entry; used only when names occur more than once.
  using tPositionOf = std::function<int(const Entry*)>;

  explicit tNameIndex(tPositionOf positionOf) : positionOf_(std::move(positionOf)) {}

  Entry* Find(std::string_view name) const {
    const auto it = slots_.find(name);
    return it == slots_.end() ? nullptr : it->second.last;
  }

  void Add(const std::string& name, Entry* entry) {
    Slot& slot = slots_[name];
    if (slot.count == 0 || positionOf_(entry) > positionOf_(slot.last)) slot.last = entry;
    ++slot.count;
  }

  // `lastOther` finds the last entry of that name other than `entry` (a scan; needed only
  // when the name occurs more than once).
  void Remove(const std::string& name, Entry* entry,
              const std::function<Entry*(const std::string&, const Entry*)>& lastOther) {
    const auto it = slots_.find(name);
    if (it == slots_.end()) return;
    if (--it->second.count <= 0) {
      slots_.erase(it);
    } else if (it->second.last == entry) {
      it->second.last = lastOther(name, entry);
    }
  }

  void Clear() { slots_.clear(); }

 private:
  struct Slot {
    Entry* last = nullptr;
    int count = 0;
  };
  // Looked up by std::string_view without making a string.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, Slot, Hash, std::equal_to<>> slots_;
  tPositionOf positionOf_;
};

}  // namespace qb
