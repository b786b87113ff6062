#pragma once
// A temporary folder for one test, removed with everything in it at the end.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb::test {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  // Root + "/" + relative path.
  std::string Path(std::string_view relative) const;
  // Writes a file (creating its folders) and returns its full path.
  std::string WriteFile(std::string_view relative, std::string_view content = "x");
  // Creates a folder (and its parents) and returns its full path.
  std::string MakeFolder(std::string_view relative);

 private:
  std::string root_;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// `size` bytes that do not compress, the same for the same seed.
std::string RandomBytes(size_t size, unsigned seed = 11);

// Writes a file of `size` bytes of the given value.
void WriteFileOfSize(const std::string& path, std::int64_t size, char value = 'a');

}  // namespace qb::test
