/*
 * Checks the text lookup: LoadUnitText maps a unit and a number within it to a text, an unknown
 * unit reads from base 0, and a number without a text gives an empty string. Further tests cover
 * LoadTableText, the tUnitTexts loader, the German data file and LanguageOffsetFor.
 */
#include "shell/core/texts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace qb {
namespace {

struct TextCase {
  int unit;
  int number;
  std::string text;
};

class UnitTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(UnitTextTest, FindsTheTextByUnitAndNumber) {
  EXPECT_EQ(LoadUnitText(GetParam().unit, GetParam().number), GetParam().text);
}

// A negative number and kTextTableSize both fall outside the table, so they give an empty text
// just like the unused number 500.
INSTANTIATE_TEST_SUITE_P(
    Table, UnitTextTest,
    ::testing::Values(
        TextCase{kUnitButtons, 0, "Orvane Quillbank"}, TextCase{kUnitRules, 1, "inaktiv"},
        TextCase{kUnitRules, 2, "sofort"}, TextCase{kUnitRules, 4, "wöchentlich"},
        TextCase{kUnitRules, 7, "einmal"}, TextCase{kUnitShared, 0, "Orvane Rechenzentrum"},
        TextCase{kUnitShared, 1, "Byte"}, TextCase{kUnitShared, 4, "GB"},
        TextCase{kUnitMainWindow, 11, "Anzahl gesicherter Dateien:"},
        TextCase{kUnitWizard, 7,
                 "Orvane Quillbank kann nicht gestartet werden, da die Indexdatei ungültig ist. "},
        // A unit that is not in the table reads from base 0.
        TextCase{99, 0, "Orvane Quillbank"}, TextCase{-3, 161, "Orvane Quillbank"},
        // A number without a text gives an empty text.
        TextCase{kUnitRules, 500, ""}, TextCase{kUnitButtons, -1, ""},
        TextCase{kUnitButtons, kTextTableSize, ""}));

// A line break must be stored as one newline character, not as the two-character backslash-n
// escape.
TEST(TextsTest, LineBreaksInATextAreReal) {
  const std::string text = LoadTableText(215);
  EXPECT_NE(text.find(" gefunden werden.\nSie erhalten"), std::string::npos);
  EXPECT_EQ(text.find("\\n"), std::string::npos);
}

// tUnitTexts is bound to one unit and then called with the number alone; units 7 and 12 share base
// 0 with units outside the table.
TEST(TextsTest, UnitLoaderReadsItsOwnBlock) {
  const tUnitTexts rules(kUnitRules);
  EXPECT_EQ(rules(3), "täglich");
  EXPECT_EQ(UnitBase(kUnitWorker), 327);
  EXPECT_EQ(UnitBase(7), 0);
  EXPECT_EQ(UnitBase(12), 0);
  EXPECT_EQ(UnitBase(kUnitDesktop), kOwnTextBase);
}

// Each line that is not blank or a comment is an index, a tab and a text. The index must lie below
// kTextTableSize or in [kOwnTextBase, kOwnTextEnd), and may appear only once.
TEST(TextsTest, DataFileHoldsEachIndexOnceWithinTheSet) {
  std::ifstream in(std::string(QUILLBANK_SOURCE_DIR) + "/data/texts_ger.tsv");
  ASSERT_TRUE(in);
  std::set<int> seen;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const int index = std::stoi(line.substr(0, tab));
    EXPECT_GE(index, 0);
    const bool specified = index < kTextTableSize;
    const bool ours = index >= kOwnTextBase && index < kOwnTextEnd;
    EXPECT_TRUE(specified || ours) << line;
    EXPECT_TRUE(seen.insert(index).second) << "twice: " << index;
  }
  EXPECT_GT(seen.size(), 20u);
}

TEST(TextsTest, EveryLanguageReadsTheGermanSet) {
  EXPECT_EQ(LanguageOffsetFor("ger"), 0);
  EXPECT_EQ(LanguageOffsetFor("GER"), 0);
  EXPECT_EQ(LanguageOffsetFor("eng"), 0);
  EXPECT_EQ(LanguageOffsetFor("fra"), 0);
}

}  // namespace
}  // namespace qb
