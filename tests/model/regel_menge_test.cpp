/*
 * Checks the rule root: seven rule sets indexed by kind, a version limit kept in the registry
 * setting "Dateiversionen", and saving and loading of the sets through record streams. A save
 * starts with the count 6 and holds the sets of kinds 1 to 6; kind 0 is left out, and loading
 * replaces rules already present. Damaged records stop loading with an assertion from the "regeln"
 * unit, or with the read error when cut short. Matching, coverage, rule lookup and the file walk
 * are asked of the root and answered over sets 1 to 6 in kind order.
 */
#include "model/regel_menge.h"

#include <gtest/gtest.h>

#include "model/record_stream.h"
#include "model/record_stream_memory.h"
#include "shell/core/assertion.h"
#include "shell/core/settings.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::TempTree;

// Rule roots read "Dateiversionen": each test gets a registry file of its own.
class RegelRootTest : public ::testing::Test {
 protected:
  // Each test points Settings at a registry file in its own temporary tree, so SetMaxVersions
  // cannot leak values between tests; TearDown clears the path before the tree goes.
  void SetUp() override { Settings().SetRegistryFile(tree_.Path("registry.reg")); }
  void TearDown() override { Settings().SetRegistryFile(""); }

  static tRegel& AddRule(tRegelMenge& set, std::string_view text, std::string_view name) {
    // NewChild places the rule under the given set, so it counts in that set's Count and Rule and
    // is saved with it.
    tRegel* rule = tGenericNode::NewChild<tRegel>(set);
    rule->SetAsText(text);
    rule->SetName(name);
    return *rule;
  }

  static std::unique_ptr<ACS_TACMemoryStream> Saved(const tRegelRoot& root) {
    auto stream = std::make_unique<ACS_TACMemoryStream>();
    root.SaveToStream(*stream);
    // Seeks back to the start so the caller can read or load from the first record.
    stream->Seek(0, tSeekOrigin::Begin);
    return stream;
  }

  TempTree tree_;
};

TEST_F(RegelRootTest, SetsAreNamedByKind) {
  tRegelRoot root;
  const char* names[] = {"inaktiv",  "sofort",    "täglich", "wöchentlich",
                         "14-tägig", "monatlich", "einmal"};
  // Kind numbers equal the index given to Menge; Menge(7) lies past the last kind and fails as an
  // assertion. Constructing a root makes it the one RuleRoot() returns, and without a stored
  // setting the limit is 5.
  for (int kind = 0; kind < kKindCount; ++kind) {
    EXPECT_EQ(root.Menge(kind).Kind(), kind);
    EXPECT_EQ(root.Menge(kind).GetName(), names[kind]);
  }
  EXPECT_EQ(RuleRoot(), &root);
  EXPECT_EQ(root.MaxVersions(), 5);
  EXPECT_THROW(root.Menge(7), EAssertionFailed);
}

TEST_F(RegelRootTest, MaxVersionsFollowsTheSetting) {
  {
    tRegelRoot root;
    // The limit goes into the setting, so a root built after this one is gone still starts from 9.
    EXPECT_TRUE(root.SetMaxVersions(9));
  }
  tRegelRoot again;
  EXPECT_EQ(again.MaxVersions(), 9);
  EXPECT_EQ(ReadSetting(kDateiversionen), 9);
}

TEST_F(RegelRootTest, MaxVersionsOutsideTheRangeAreRefused) {
  tRegelRoot root;
  for (const std::int32_t value : {0, -1, 21}) {
    EXPECT_FALSE(root.SetMaxVersions(value)) << value;
    EXPECT_EQ(root.MaxVersions(), 5) << value;
  }
  // Getting the default -7 back shows that no refused value reached the registry.
  EXPECT_EQ(RegReadInteger("Dateiversionen", -7), -7);  // nothing written
}

TEST_F(RegelRootTest, SaveAndLoadKeepsSixSetsAndDropsThePreview) {
  tRegelRoot root;
  AddRule(root.Menge(0), "/home/anna/vorschau/*.*", "Vorschau");
  AddRule(root.Menge(2), "/home/anna/Daten/*/(*.doc; *.xls) - /home/anna/Daten/alt/*/*.*", "Daten");
  AddRule(root.Menge(2), "/home/anna/brief.doc", "Brief");
  AddRule(root.Menge(6), "/home/anna/Fotos/2024-05/*/*.jpg", "Fotos");
  root.Menge(3).SetName("umbenannt");

  auto stream = Saved(root);
  tRegelRoot loaded;
  // A rule already in the loading root must be replaced, not kept beside the loaded ones.
  AddRule(loaded.Menge(2), "/weg/*.*", "wird ersetzt");
  loaded.LoadFromStream(*stream);
  EXPECT_EQ(stream->Remaining(), 0);

  // Rules of kind 0 are not saved, so that set comes back empty.
  EXPECT_EQ(loaded.Menge(0).Count(), 0);
  // Set names are not read back, so the renamed set keeps its default name.
  EXPECT_EQ(loaded.Menge(3).GetName(), "wöchentlich");
  ASSERT_EQ(loaded.Menge(2).Count(), 2);
  EXPECT_EQ(loaded.Menge(2).Rule(0)->GetName(), "Daten");
  EXPECT_EQ(loaded.Menge(2).Rule(0)->GetAsText(),
            "/home/anna/Daten/*/(*.doc; *.xls) - /home/anna/Daten/alt/*/*.*");
  EXPECT_EQ(loaded.Menge(2).Rule(1)->GetAsText(), "/home/anna/brief.doc");
  EXPECT_EQ(loaded.Menge(6).Rule(0)->GetAsText(), "/home/anna/Fotos/2024-05/*/*.jpg");

  // Apart from the set name, which is not read back, the records come out the same.
  root.Menge(3).SetName("wöchentlich");
  auto again = Saved(loaded);
  auto first = Saved(root);
  ASSERT_EQ(again->Size(), first->Size());
  EXPECT_TRUE(std::equal(again->Memory().begin(), again->Memory().end(), first->Memory().begin()));
}

TEST_F(RegelRootTest, RecordLayoutOfAnEmptyRoot) {
  tRegelRoot root;
  auto stream = Saved(root);
  // 6, then per set: name, kind, reserved 0, no rules.
  EXPECT_EQ(stream->ReadInteger(), 6);
  // Kinds run from 1 because kind 0 is not saved; each set's kind byte equals its position.
  for (int kind = 1; kind <= 6; ++kind) {
    EXPECT_EQ(stream->ReadString(), KindName(kind));
    EXPECT_EQ(stream->ReadByte(), kind);
    EXPECT_EQ(stream->ReadInteger(), 0);
    EXPECT_EQ(stream->ReadInteger(), 0);
  }
  EXPECT_EQ(stream->Remaining(), 0);
}

// Stored roots that are not what a root writes.
struct BrokenCase {
  std::string name;
  std::function<void(ACS_TACStream&)> write;
};

class BrokenRootTest : public RegelRootTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenRootTest, StopsWithTheAssertionOfTheRules) {
  ACS_TACMemoryStream stream;
  GetParam().write(stream);
  stream.Seek(0, tSeekOrigin::Begin);
  tRegelRoot root;
  // Only an EAssertionFailed from the rules unit passes; a load that succeeds fails the test.
  try {
    root.LoadFromStream(stream);
    FAIL() << "loaded";
  } catch (const EAssertionFailed& e) {
    EXPECT_EQ(e.Unit(), "regeln");
  }
}

// Writes a set header in save order: name, kind byte, reserved zero, rule count.
void WriteSet(ACS_TACStream& s, int kind, int rules) {
  s.WriteString("x");
  s.WriteByte(static_cast<std::uint8_t>(kind));
  s.WriteInteger(0);
  s.WriteInteger(rules);
}

// Six is the only accepted set count, so 7 and 0 both fail; the mask case stores a rule with zero
// masks; the last case puts kind 4 where kind 1 must come first.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenRootTest,
    ::testing::Values(BrokenCase{"SevenSets", [](ACS_TACStream& s) { s.WriteInteger(7); }},
                      BrokenCase{"NoSets", [](ACS_TACStream& s) { s.WriteInteger(0); }},
                      BrokenCase{"MaskListWithoutMasks",
                                 [](ACS_TACStream& s) {
                                   s.WriteInteger(6);
                                   WriteSet(s, 1, 1);
                                   s.WriteString("Regel");
                                   s.WriteInteger(1);
                                   s.WriteString("/home");
                                   s.WriteBoolean(true);
                                   s.WriteInteger(0);  // no masks
                                 }},
                      BrokenCase{"SetInAnotherKindsPlace",
                                 [](ACS_TACStream& s) {
                                   s.WriteInteger(6);
                                   WriteSet(s, 4, 0);
                                 }}),
    [](const auto& param) { return param.param.name; });

TEST_F(RegelRootTest, TruncatedRecordsEndInTheReadError) {
  tRegelRoot root;
  AddRule(root.Menge(1), "/home/anna/*/*.* - /home/anna/tmp/*.*", "Alles");
  auto stream = Saved(root);
  const auto bytes = stream->Memory();
  // Every cut short of the full save, zero included, must raise EReadError, not an assertion.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    ACS_TACCustomMemoryStream part(bytes.subspan(0, cut));
    tRegelRoot loaded;
    EXPECT_THROW(loaded.LoadFromStream(part), EReadError) << cut;
  }
}

TEST_F(RegelRootTest, RootAnswersOverTheScannedSets) {
  tRegelRoot root;
  AddRule(root.Menge(0), "/home/anna/*/*.*", "Vorschau");  // never counts
  AddRule(root.Menge(2), "/home/anna/Daten/*/*.doc", "Docs");
  AddRule(root.Menge(5), "/home/anna/Daten/Bilder/*.*", "Bilder");
  EXPECT_TRUE(root.Matches("/home/anna/Daten/x/a.doc"));
  EXPECT_FALSE(root.Matches("/home/anna/b.txt"));
  // Bilder is fully covered by the set-5 rule; Daten only partly, since under it only .doc files
  // and Bilder are selected.
  EXPECT_EQ(root.Coverage("/home/anna/Daten/Bilder"), covFull);
  EXPECT_EQ(root.Coverage("/home/anna/Daten"), covPartial);
  EXPECT_EQ(root.Coverage("/home/bob"), covNone);
  // An index past the set's end gives nullptr rather than an assertion.
  EXPECT_EQ(root.Menge(2).Rule(1), nullptr);
}

TEST_F(RegelRootTest, RulesConcerningAFolderOrAFile) {
  tRegelRoot root;
  tRegel& preview = AddRule(root.Menge(0), "/x/*/*.*", "Vorschau");
  tRegel& daily = AddRule(root.Menge(2), tree_.Path("Daten") + "/*/*.doc", "Docs");
  tRegel& weekly = AddRule(root.Menge(3), tree_.Path("Daten/brief.doc"), "Brief");
  AddRule(root.Menge(4), tree_.Path("Andere") + "/*.*", "Andere");
  const std::string file = tree_.WriteFile("Daten/brief.doc");
  tree_.MakeFolder("Daten/sub");

  // Rules come in set order; the preview rule and the rule for another folder are left out.
  EXPECT_EQ(root.RulesConcerning(file), (std::vector<tRegel*>{&daily, &weekly}));
  EXPECT_EQ(root.RulesConcerning(tree_.Path("Daten")), (std::vector<tRegel*>{&daily, &weekly}));
  EXPECT_EQ(root.RulesConcerning(tree_.Path("Daten/sub")), (std::vector<tRegel*>{&daily}));
  // The tree root lies above the folders of the three real rules, so each concerns it in part.
  EXPECT_EQ(root.RulesConcerning(tree_.Root()).size(), 3u);  // partial for three rules
  EXPECT_NE(&preview, nullptr);
}

TEST_F(RegelRootTest, WalkOverAllSetsStopsAtTheFirstNonZeroResult) {
  tRegelRoot root;
  tree_.WriteFile("a/1.txt");
  tree_.WriteFile("b/2.txt");
  AddRule(root.Menge(0), tree_.Path("a") + "/*.*", "Vorschau");
  AddRule(root.Menge(3), tree_.Path("b") + "/*.*", "B");
  AddRule(root.Menge(1), tree_.Path("a") + "/*.*", "A");
  std::vector<std::string> seen;
  // Sets are walked in kind order, 1 before 3, though the rules were added as 0, 3, 1; the set of
  // kind 0 is not walked, and a zero callback result lets the walk go on.
  EXPECT_EQ(root.ForEachFile(
                [&seen](const std::string& name, tRegel& rule) {
                  seen.push_back(name + " " + std::to_string(KindOfRule(rule)));
                  return 0;
                },
                nullptr),
            0);
  EXPECT_EQ(seen,
            (std::vector<std::string>{tree_.Path("a/1.txt") + " 1", tree_.Path("b/2.txt") + " 3"}));
  // The first non-zero callback result ends the walk and is returned as it is.
  EXPECT_EQ(root.ForEachFile([](const std::string&, tRegel&) { return 4; }, nullptr), 4);
}

}  // namespace
}  // namespace qb
