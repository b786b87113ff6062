/*
 * Checks the name rules in a table and in direct asserts: file masks compare without regard to
 * case, whole names and folder paths compare exactly, and upper and lower case are mapped per
 * character. Every table row is passed alone to MaskMatches, and the row's mask and name go into
 * the failure message.
 */
#include "platform/name_policy.h"

#include <gtest/gtest.h>

namespace qb {
namespace {

// One row of the mask table: the mask, the file name tried against it, and whether a match is
// expected.
struct MaskCase {
  const char* mask;
  const char* name;
  bool matches;
};

class MaskMatchesTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskMatchesTest, MatchesAsSpecified) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(MaskMatches(c.mask, c.name), c.matches) << c.mask << " against " << c.name;
}

// With ordinary backtracking, "*?AB" would match "XAAB" by letting the star take "X"; this table
// expects no match. A trailing dot counts as no extension, so "readme" matches "readme.". "ß" is
// not widened to "SS", so "grüße*" misses "GRÜSSE.txt".
INSTANTIATE_TEST_SUITE_P(
    Table, MaskMatchesTest,
    ::testing::Values(
        // The restart rule: the comparison resumes behind the last anchor only.
        MaskCase{"*?AB", "XAAB", false}, MaskCase{"*?B", "ABAB", true},
        MaskCase{"*AB", "AAB", true},
        // Case does not matter for masks.
        MaskCase{"readme", "README", true}, MaskCase{"readme", "readme.", true},
        MaskCase{"readme", "readme.txt", false}, MaskCase{"*.DOC", "brief.doc", true},
        MaskCase{"*.gz", "archive.tar.gz", true}, MaskCase{"*.tar.gz", "archive.tar.gz", true},
        MaskCase{"*.tar.gz", "archive.gz", false},
        // "*" and "*.*" select every file, with and without extension.
        MaskCase{"*", "Makefile", true}, MaskCase{"*", "a.txt", true},
        MaskCase{"*.*", "Makefile", true}, MaskCase{"*.*", "archiv.tar.gz", true},
        MaskCase{"*.*", ".bashrc", true}, MaskCase{"*.*", "ende.", true},
        MaskCase{"*", ".profile", true}, MaskCase{"*.*", "\xFF\xFE.bin", true},
        MaskCase{"ab*", "abc.txt", true}, MaskCase{"ab*", "xabc.txt", false},
        MaskCase{"?.txt", "a.txt", true}, MaskCase{"?.txt", "ab.txt", false},
        MaskCase{"*?", "ab", true}, MaskCase{"*?*x", "x", false},
        // An empty mask matches no file.
        MaskCase{"", "a.txt", false},
        // Unicode-aware: umlauts compare without regard to case.
        MaskCase{"*.ÄÖÜ", "datei.äöü", true}, MaskCase{"grüße*", "GRÜSSE.txt", false}));

// Unlike masks, whole paths are case sensitive: one differing letter case makes two different
// files.
TEST(NamePolicyTest, FilesAndFoldersAreComparedExactly) {
  EXPECT_TRUE(SameName("/home/anna/a.txt", "/home/anna/a.txt"));
  EXPECT_FALSE(SameName("/home/anna/a.txt", "/home/anna/A.txt"));
}

// Containment goes by whole path parts, so "/home/annabel" is not below "/home/anna". The root
// holds every absolute path, IsBelow excludes the folder itself, and letter case counts here too.
TEST(NamePolicyTest, FolderContainment) {
  EXPECT_TRUE(IsSameOrBelow("/home/anna", "/home/anna"));
  EXPECT_TRUE(IsSameOrBelow("/home/anna/x", "/home/anna"));
  EXPECT_FALSE(IsSameOrBelow("/home/annabel", "/home/anna"));
  EXPECT_TRUE(IsSameOrBelow("/home", "/"));
  EXPECT_TRUE(IsBelow("/home", "/"));
  EXPECT_FALSE(IsBelow("/home/anna", "/home/anna"));
  EXPECT_FALSE(IsSameOrBelow("/home/Anna/x", "/home/anna"));
}

// "ß" has no single upper-case letter, so it stays as it is, in line with the mask rows where "ß"
// never equals "SS".
TEST(NamePolicyTest, UpperCaseIsUnicodeAware) {
  EXPECT_EQ(UpperCase("grüße aus köln"), "GRÜßE AUS KÖLN");
  EXPECT_EQ(UpperCase("äöü éà ß"), "ÄÖÜ ÉÀ ß");
  EXPECT_EQ(UpperCase("doc"), "DOC");
  EXPECT_EQ(LowerCase("ÄÖÜ DOC"), "äöü doc");
  // Bytes that are not UTF-8 pass through unchanged.
  EXPECT_EQ(UpperCase(std::string("a\xff"
                                  "b")),
            std::string("A\xff"
                        "B"));
}

}  // namespace
}  // namespace qb
