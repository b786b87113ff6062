#include "model/prim_regel.h"

#include <gtest/gtest.h>

#include <memory>

namespace qb {
namespace {

// A primitive rule under a throw-away parent.
class PrimFixture {
 public:
  // parent_ is declared first, so it already exists when NewChild runs. prim_ then points into its
  // children and is never deleted by the fixture.
  explicit PrimFixture(std::string_view text)
      : parent_(std::make_unique<tGenericNode>(static_cast<tGenericNode*>(nullptr))),
        prim_(tGenericNode::NewChild<tPrimRegel>(*parent_, text)) {}
  tPrimRegel& operator*() const { return *prim_; }
  tPrimRegel* operator->() const { return prim_; }

 private:
  std::unique_ptr<tGenericNode> parent_;
  tPrimRegel* prim_;
};

struct ParseCase {
  std::string text;
  std::string path;
  bool recursive;
  std::string maskText;
  std::string name;  // the text built back from the fields
  bool singleFile;
};

class PrimTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PrimTextTest, ParsesFolderFlagAndMasks) {
  const ParseCase& c = GetParam();
  PrimFixture prim(c.text);
  EXPECT_EQ(prim->Path(), c.path);
  EXPECT_EQ(prim->Recursive(), c.recursive);
  EXPECT_EQ(prim->Masks().MaskText(), c.maskText);
  EXPECT_EQ(prim->GetName(), c.name);
  EXPECT_EQ(prim->IsSingleFile(), c.singleFile);
}

// The last step of the text is taken as the mask part and the steps before it as the path, and a
// "*" step between them sets the recursive flag. Parentheses group several masks. A last step
// without wildcards counts as a single file even when it names a folder. Text with no slash gives
// an empty path.
INSTANTIATE_TEST_SUITE_P(
    Table, PrimTextTest,
    ::testing::Values(ParseCase{"/home/anna/Daten/*/*.*", "/home/anna/Daten", true, "*.*",
                                "/home/anna/Daten/*/*.*", false},
                      ParseCase{"/home/anna/Daten/*/(*.doc;*.xls)", "/home/anna/Daten", true,
                                "(*.doc; *.xls)", "/home/anna/Daten/*/(*.doc; *.xls)", false},
                      ParseCase{"/home/anna/Briefe/brief.doc", "/home/anna/Briefe", false,
                                "brief.doc", "/home/anna/Briefe/brief.doc", true},
                      ParseCase{"/a.txt", "/", false, "a.txt", "/a.txt", true},
                      ParseCase{"/*/*.*", "/", true, "*.*", "/*/*.*", false},
                      ParseCase{"/home/anna/Daten", "/home/anna", false, "Daten",
                                "/home/anna/Daten", true},
                      ParseCase{"*.txt", "", false, "*.txt", "*.txt", false}));

TEST(PrimRegelTest, FieldChangesRebuildTheName) {
  PrimFixture prim("/home/anna/Daten/*.*");
  prim->SetRecursive(true);
  EXPECT_EQ(prim->GetName(), "/home/anna/Daten/*/*.*");
  // Trailing slashes are trimmed from the path.
  prim->SetPath("/home/anna/Neu//");
  EXPECT_EQ(prim->Path(), "/home/anna/Neu");
  prim->Masks().AddMask("*.doc");  // nothing: all files are already selected
  // Replacing the text drops "*.*", so the next AddMask appends, and the name switches to the
  // bracketed form.
  prim->Masks().SetMaskText("*.doc");
  prim->Masks().AddMask("*.xls");
  EXPECT_EQ(prim->GetName(), "/home/anna/Neu/*/(*.doc; *.xls)");
  // The root path keeps its single slash, so the rebuilt name has no doubled slash.
  prim->SetPath("/");
  EXPECT_EQ(prim->GetName(), "/*/(*.doc; *.xls)");
}

struct CoverCase {
  std::string rule;
  std::string folder;
  bool covers;
};

class CoversFolderTest : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoversFolderTest, CoversItsFolderAndWithSubfoldersThoseBelow) {
  PrimFixture prim(GetParam().rule);
  EXPECT_EQ(prim->CoversFolder(GetParam().folder), GetParam().covers)
      << GetParam().rule << " / " << GetParam().folder;
}

// A folder is covered when it equals the path, with or without a trailing slash. With subfolders
// on, a folder below the path is covered too, but only when the path ends at a slash boundary, so
// "Datenbank" never counts as lying under "Daten". A rule with an empty path covers no folder.
INSTANTIATE_TEST_SUITE_P(
    Table, CoversFolderTest,
    ::testing::Values(CoverCase{"/home/anna/Daten/*.*", "/home/anna/Daten", true},
                      CoverCase{"/home/anna/Daten/*.*", "/home/anna/Daten/", true},
                      CoverCase{"/home/anna/Daten/*.*", "/home/anna/Daten/Sub", false},
                      CoverCase{"/home/anna/Daten/*.*", "/home/anna/Datenbank", false},
                      CoverCase{"/home/anna/Daten/*/*.*", "/home/anna/Daten/Sub", true},
                      CoverCase{"/home/anna/Daten/*/*.*", "/home/anna/Datenbank", false},
                      CoverCase{"/home/anna/Daten/*/*.*", "/home/anna", false},
                      // Folders are told apart by exact name.
                      CoverCase{"/home/anna/Daten/*.*", "/home/anna/DATEN", false},
                      CoverCase{"/*/*.*", "/home/anna", true}, CoverCase{"/*.*", "/", true},
                      CoverCase{"/*.*", "/home", false}, CoverCase{"*.*", "/home", false}));

struct CoverageCase {
  std::string rule;
  std::string folder;
  tCoverage coverage;
};

class PrimCoverageTest : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(PrimCoverageTest, GivesTheFolderMark) {
  PrimFixture prim(GetParam().rule);
  EXPECT_EQ(prim->Coverage(GetParam().folder), GetParam().coverage)
      << GetParam().rule << " / " << GetParam().folder;
}

// covFull needs a covered folder and the catch-all mask; a narrower mask in a covered folder gives
// covPartial. Folders above the path, up to "/", are marked partial. Folders below a non-recursive
// rule, and a folder whose name is only a prefix of a path step, get covNone.
INSTANTIATE_TEST_SUITE_P(
    Table, PrimCoverageTest,
    ::testing::Values(CoverageCase{"/home/anna/Daten/*.*", "/home/anna/Daten", covFull},
                      CoverageCase{"/home/anna/Daten/*.doc", "/home/anna/Daten", covPartial},
                      CoverageCase{"/home/anna/Daten/*.*", "/home/an", covNone},
                      CoverageCase{"/home/anna/Daten/*.*", "/home", covPartial},
                      CoverageCase{"/home/anna/Daten/*.*", "/", covPartial},
                      CoverageCase{"/home/anna/Daten/*.*", "/home/anna/Daten/Sub", covNone},
                      CoverageCase{"/home/anna/Daten/*/*.*", "/home/anna/Daten/Sub", covFull},
                      CoverageCase{"/home/anna/Daten/*/*.doc", "/home/anna/Daten/Sub/x",
                                   covPartial},
                      CoverageCase{"/home/anna/Daten/*/*.*", "/home/anna/Datenbank", covNone}));

struct MatchCase {
  std::string rule;
  std::string file;
  bool matches;
};

class PrimMatchesTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PrimMatchesTest, NeedsACoveredFolderAndAMatchingName) {
  PrimFixture prim(GetParam().rule);
  EXPECT_EQ(prim->Matches(GetParam().file), GetParam().matches) << GetParam().file;
}

// A file matches when its folder is covered and its name passes the masks. Mask names ignore case,
// but folder parts do not.
INSTANTIATE_TEST_SUITE_P(
    Table, PrimMatchesTest,
    ::testing::Values(MatchCase{"/home/anna/*.doc", "/home/anna/Brief.DOC", true},
                      MatchCase{"/home/anna/*.doc", "/home/anna/x/Brief.doc", false},
                      MatchCase{"/home/anna/*/*.doc", "/home/anna/x/Brief.doc", true},
                      MatchCase{"/home/anna/brief.doc", "/home/anna/brief.doc", true},
                      MatchCase{"/home/anna/brief.doc", "/home/Anna/brief.doc", false},
                      MatchCase{"/*.*", "/vmlinuz", true}));

struct DescriptionCase {
  std::string rule;
  std::string description;
};

class DescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DescriptionTest, WordsTheRuleInGerman) {
  PrimFixture prim(GetParam().rule);
  EXPECT_EQ(prim->Description(), GetParam().description);
}

// A "*.ext" mask is shown as its extension in upper case, non-ASCII letters included. Any other
// mask is quoted. Items are joined with commas and "und". A mask without wildcards under a
// non-recursive rule is worded as a single file.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionTest,
    ::testing::Values(
        DescriptionCase{"/home/anna/Daten/*.*",
                        "Alle Dateien aus dem Verzeichnis /home/anna/Daten"},
        DescriptionCase{"/home/anna/Daten/*/(*.doc; *.xls; *.txt)",
                        "Alle DOC-, XLS- und TXT-Dateien aus dem Verzeichnis /home/anna/Daten "
                        "(und den Unterverzeichnissen hiervon)"},
        DescriptionCase{"/home/anna/Daten/(*.doc; *.xls)",
                        "Alle DOC- und XLS-Dateien aus dem Verzeichnis /home/anna/Daten"},
        DescriptionCase{"/home/anna/Daten/(brief*; *.odt)",
                        "Alle \"brief*\"- und ODT-Dateien aus dem Verzeichnis /home/anna/Daten"},
        DescriptionCase{"/home/anna/Briefe/brief.doc", "Die Datei /home/anna/Briefe/brief.doc"},
        DescriptionCase{"/home/anna/*/brief.doc",
                        "Alle \"brief.doc\"-Dateien aus dem Verzeichnis /home/anna (und den "
                        "Unterverzeichnissen hiervon)"},
        DescriptionCase{"/home/anna/*.äö", "Alle ÄÖ-Dateien aus dem Verzeichnis /home/anna"}));

}  // namespace
}  // namespace qb
