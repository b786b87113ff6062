/*
 * Checks tFileMask, a list of file-name masks: how AddMask merges one more mask into the list, how
 * SetMaskText parses a semicolon list in optional parentheses, how MaskText writes it back, and
 * how names are matched. The tables show that a catch-all "*.*" absorbs every other mask, and that
 * empty text or an empty pair of parentheses yields "*.*".
 */
#include "model/file_mask.h"

#include <gtest/gtest.h>

#include "shell/core/assertion.h"

namespace qb {
namespace {

// Wraps Masks() so the tables can compare plain string vectors.
std::vector<std::string> MasksOf(const tFileMask& masks) {
  return masks.Masks();
}

struct AddCase {
  std::vector<std::string> before;
  std::string added;
  std::vector<std::string> after;
};

class AddMaskTest : public ::testing::TestWithParam<AddCase> {};

// Builds the starting list with Append, then lets AddMask decide. Per the rows, a mask already
// present in another case leaves the list alone, as does any mask added after "*.*". Adding "*.*"
// replaces the whole list, and an empty mask on an empty list is kept.
TEST_P(AddMaskTest, AddsAsTheListRequires) {
  tFileMask masks;
  for (const auto& m : GetParam().before)
    masks.Append(m);
  masks.AddMask(GetParam().added);
  EXPECT_EQ(MasksOf(masks), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddMaskTest,
    ::testing::Values(AddCase{{"*.DOC"}, "*.doc", {"*.DOC"}},       // present, other case
                      AddCase{{"*.*"}, "*.txt", {"*.*"}},           // all files already
                      AddCase{{"*.doc", "*.xls"}, "*.*", {"*.*"}},  // all files replace
                      AddCase{{"*.doc"}, "*.xls", {"*.doc", "*.xls"}}, AddCase{{}, "", {""}}));

struct TextCase {
  std::string text;
  std::vector<std::string> masks;
  std::string readBack;
};

class MaskTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(MaskTextTest, ParsesAndReadsBack) {
  tFileMask masks;
  masks.SetMaskText(GetParam().text);
  EXPECT_EQ(MasksOf(masks), GetParam().masks);
  EXPECT_EQ(masks.MaskText(), GetParam().readBack);
}

// Spaces around masks are dropped and a trailing semicolon adds nothing, but an empty entry
// between two semicolons stays. Several masks read back in parentheses joined by "; ", while a
// single mask reads back bare.
INSTANTIATE_TEST_SUITE_P(
    Table, MaskTextTest,
    ::testing::Values(TextCase{"(*.doc;  *.xls )", {"*.doc", "*.xls"}, "(*.doc; *.xls)"},
                      TextCase{"", {"*.*"}, "*.*"}, TextCase{"  ( )  ", {"*.*"}, "*.*"},
                      TextCase{"*.doc", {"*.doc"}, "*.doc"},
                      TextCase{"*.doc;;*.xls", {"*.doc", "", "*.xls"}, "(*.doc; ; *.xls)"},
                      TextCase{"*.doc; *.*; *.xls", {"*.*"}, "*.*"},
                      TextCase{"*.doc;", {"*.doc"}, "*.doc"}));

TEST(FileMaskTest, MatchesAnyMaskOfTheList) {
  tFileMask masks;
  masks.SetMaskText("(*.doc; readme)");
  EXPECT_TRUE(masks.MatchesName("Brief.DOC"));
  EXPECT_TRUE(masks.MatchesName("README"));
  EXPECT_FALSE(masks.MatchesName("readme.txt"));
  masks.SetMaskText("*.doc;;*.xls");
  EXPECT_FALSE(masks.MatchesName("a.txt"));  // the empty mask matches nothing
}

TEST(FileMaskTest, SingleFileMeansOneMaskWithoutWildcards) {
  tFileMask masks;
  masks.SetMaskText("brief.doc");
  EXPECT_TRUE(masks.IsSingleFile());
  masks.SetMaskText("brief?.doc");
  EXPECT_FALSE(masks.IsSingleFile());
  masks.SetMaskText("(a.doc; b.doc)");
  EXPECT_FALSE(masks.IsSingleFile());
}

TEST(FileMaskTest, AnEmptyListIsAProgrammingError) {
  tFileMask masks;
  // A default-built list holds no masks, so both calls fail the assertion; SetMaskText with empty
  // text, by contrast, yields "*.*".
  EXPECT_THROW(masks.MaskText(), EAssertionFailed);
  EXPECT_THROW(masks.IsSingleFile(), EAssertionFailed);
}

}  // namespace
}  // namespace qb
