// Facts of files looked up in their folder held open give what a lookup along the whole
// path gives, whatever order the files come in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/folder_stat.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

TEST(FolderStat, GivesWhatTheWholePathGives) {
  test::TempTree tree;
  tree.WriteFile("a/eins.txt", "1");
  tree.WriteFile("a/zwei.txt", "22");
  tree.WriteFile("b/drei.txt", "333");
  tree.MakeFolder("a/unter");
  ASSERT_EQ(symlink(tree.Path("b/drei.txt").c_str(), tree.Path("a/link.txt").c_str()), 0);

  tFolderStat folders;
  // Same folder, another folder, back again; a link (followed), a folder, a missing file, a
  // file whose folder went away after it was opened, a name without a folder.
  for (const std::string relative :
       {"a/eins.txt", "a/zwei.txt", "b/drei.txt", "a/eins.txt", "a/link.txt", "a/unter",
        "a/fehlt.txt", "c/neu.txt", "b/drei.txt"}) {
    if (relative == "c/neu.txt") {
      tree.WriteFile("c/neu.txt", "4444");
      ASSERT_TRUE(folders.Get(tree.Path("c/neu.txt")).has_value());
      std::filesystem::remove_all(tree.Path("c"));
    }
    const std::string path = tree.Path(relative);
    const auto expected = GetFileInfo(path);
    const auto got = folders.Get(path);
    ASSERT_EQ(got.has_value(), expected.has_value()) << relative;
    if (!got) continue;
    EXPECT_EQ(got->size, expected->size) << relative;
    EXPECT_EQ(got->lastWrite, expected->lastWrite) << relative;
    EXPECT_EQ(got->directory, expected->directory) << relative;
    EXPECT_EQ(got->regular, expected->regular) << relative;
  }
  EXPECT_FALSE(folders.Get("nirgends.txt").has_value());
}

// Files announced by a walk (the helper thread looks them up from the back) give the same
// facts, whatever part of the announcement is asked for and in what order the folders change.
TEST(FolderStat, AnnouncedFilesGiveWhatTheWholePathGives) {
  test::TempTree tree;
  std::vector<std::string> big;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "gross/d" + std::to_string(1000 + i) + ".txt";
    big.push_back(tree.WriteFile(name, std::string(static_cast<std::size_t>(i), 'x')));
  }
  const std::string other = tree.WriteFile("klein/k.txt", "kk");
  auto same = [](const std::string& path, const std::optional<tFileInfo>& got) {
    const auto expected = GetFileInfo(path);
    ASSERT_EQ(got.has_value(), expected.has_value()) << path;
    if (!got) return;
    EXPECT_EQ(got->size, expected->size) << path;
    EXPECT_EQ(got->lastWrite, expected->lastWrite) << path;
    EXPECT_EQ(got->regular, expected->regular) << path;
  };

  tFolderStat folders;
  // All of them, in order.
  folders.Expect(big);
  for (const std::string& path : big)
    same(path, folders.Get(path));
  // Announced again, but only some asked for, one out of order, one never announced; then
  // another folder before the rest (the announcement is dropped), and back.
  folders.Expect(big);
  same(big[0], folders.Get(big[0]));
  same(big[4], folders.Get(big[4]));  // three passed over
  same(big[250], folders.Get(big[250]));
  same(big[1], folders.Get(big[1]));
  same(tree.Path("gross/nie.txt"), folders.Get(tree.Path("gross/nie.txt")));
  same(other, folders.Get(other));
  same(big[2], folders.Get(big[2]));
  // An announcement of files from two folders is ignored; a file removed after it was
  // announced is either gone or as it was, never something else.
  std::vector<std::string> mixed(big.begin(), big.begin() + 20);
  mixed.push_back(other);
  folders.Expect(mixed);
  same(big[3], folders.Get(big[3]));
  same(other, folders.Get(other));
  folders.Expect(big);
  std::filesystem::remove(big[299]);
  const auto removed = folders.Get(big[299]);
  if (removed) {
    EXPECT_EQ(removed->size, 299);
  }
  // Ended in the middle of an announcement: the helper is stopped and waited for.
  {
    tFolderStat ended;
    ended.Expect(std::span(big).first(299));
    same(big[5], ended.Get(big[5]));
  }
}

}  // namespace
}  // namespace qb
