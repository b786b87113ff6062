#pragma once
// The objects a listing of the server's backup folder named, while the version tree is
// compared with them: each version takes its object out (by name, in constant time), and
// what no version took is left, in the order of the listing, for deletion.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace qb {

class tRemoteObjects {
 public:
  tRemoteObjects() = default;
  explicit tRemoteObjects(std::vector<std::string> names);

  // Takes one entry of `name` out; false when none is left.
  bool Take(const std::string& name);
  // The entries no one took, in the order listed.
  std::vector<std::string> Left() const;
  std::size_t LeftCount() const { return left_; }

 private:
  std::vector<std::string> names_;
  std::vector<bool> taken_;
  // The untaken positions of each name, the first listed last.
  std::unordered_map<std::string, std::vector<std::size_t>> positions_;
  std::size_t left_ = 0;
};

}  // namespace qb
