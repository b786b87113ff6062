// Facts of files looked up in their folder held open give what a lookup along the whole
// path gives, whatever order the files come in.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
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

}  // namespace
}  // namespace qb
