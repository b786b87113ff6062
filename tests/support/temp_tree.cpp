/*
 * Makes a folder with a unique name for one test and removes it with all its contents at the end.
 * Path builds paths below that folder, and WriteFile and MakeFolder create parent folders as
 * needed. Free helpers read a whole file, write a file of a given size and make repeatable
 * pseudo-random bytes.
 */
#include "support/temp_tree.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qb::test {

TempTree::TempTree() {
  std::string base = "/tmp";
  // A TMPDIR that is not an absolute path is ignored.
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') base = tmp;
  std::string pattern = base + "/qbtest-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer ending in a null byte.
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  root_ = buffer.data();
}

TempTree::~TempTree() {
  std::error_code ignored;
  // Giving the owner full rights first means that a test which took them from the root folder does
  // not stop its removal. Errors are collected, not thrown, so the destructor cannot throw.
  std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(root_, ignored);
}

std::string TempTree::Path(std::string_view relative) const {
  return root_ + "/" + std::string(relative);
}

std::string TempTree::WriteFile(std::string_view relative, std::string_view content) {
  const std::string path = Path(relative);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  return path;
}

std::string TempTree::MakeFolder(std::string_view relative) {
  const std::string path = Path(relative);
  std::filesystem::create_directories(path);
  return path;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileOfSize(const std::string& path, std::int64_t size, char value) {
  std::ofstream out(path, std::ios::binary);
  const std::string block(65536, value);
  while (size > 0) {
    // Writes 64 KiB blocks and then the remainder: size 100000 writes 65536 bytes and then 34464.
    // A size of zero or less leaves an empty file.
    const auto n = std::min<std::int64_t>(size, static_cast<std::int64_t>(block.size()));
    out.write(block.data(), n);
    size -= n;
  }
}

std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random() & 0xFF);
  return bytes;
}

}  // namespace qb::test
