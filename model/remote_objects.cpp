/*
 * Holds the names of a listing so that each occurrence can be taken out once, through a hash
 * lookup of its untaken positions, and reports the occurrences nobody took in listing order.
 */
#include "model/remote_objects.h"

namespace qb {

tRemoteObjects::tRemoteObjects(std::vector<std::string> names)
    : names_(std::move(names)), taken_(names_.size(), false), left_(names_.size()) {
  positions_.reserve(names_.size());
  // Positions are pushed from last to first, so each vector ends with the earliest listed index
  // and Take claims that one first. For the names a, b, a, positions_["a"] is {2, 0}: Take("a")
  // marks 0, then 2, and a third call returns false.
  for (std::size_t i = names_.size(); i-- > 0;)
    positions_[names_[i]].push_back(i);
}

bool tRemoteObjects::Take(const std::string& name) {
  const auto found = positions_.find(name);
  // An unknown name, or one whose occurrences are all taken, changes nothing.
  if (found == positions_.end() || found->second.empty()) return false;
  taken_[found->second.back()] = true;
  found->second.pop_back();
  --left_;
  return true;
}

std::vector<std::string> tRemoteObjects::Left() const {
  std::vector<std::string> left;
  left.reserve(left_);
  for (std::size_t i = 0; i < names_.size(); ++i)
    if (!taken_[i]) left.push_back(names_[i]);
  return left;
}

}  // namespace qb
