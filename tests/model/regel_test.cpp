/*
 * Tests rules built from text: a rule holds primitive parts, the first selecting files and the
 * rest excluding them, split on " - " or given one by one through SetParts. Text with control
 * characters is refused whole, an existing folder named without masks stands for its files, and
 * CreateForPath chooses between a file rule and a folder rule. ForEachFile walks the tree in name
 * order, hidden entries included, reports folders to an optional host and hook, can be cancelled
 * by the host and stops at the first non-zero callback result.
 */
#include "model/regel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shell/core/assertion.h"
#include "support/fake_host.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::FakeHost;
using test::TempTree;

class RegelTest : public ::testing::Test {
 protected:
  tRegel& RuleFromText(std::string_view text) {
    // The rule is created under set_, so a test can make as many as it needs; tests check the
    // parts it produced rather than SetAsText's result.
    tRegel* rule = tGenericNode::NewChild<tRegel>(*set_);
    rule->SetAsText(text);
    return *rule;
  }

  // Every file the rule selects, in walk order.
  static std::vector<std::string> Walk(tRegel& rule, tHost* host, int* result = nullptr) {
    std::vector<std::string> files;
    // The callback returns 0 so the walk goes on; the walk's own result is handed out through
    // result when asked for.
    const int r = rule.ForEachFile(
        [&files](const std::string& name, tRegel&) {
          files.push_back(name);
          return 0;
        },
        host);
    if (result) *result = r;
    return files;
  }

  // A node without parent, there only to hold the rules the tests create.
  std::unique_ptr<tGenericNode> set_ =
      std::make_unique<tGenericNode>(static_cast<tGenericNode*>(nullptr));
};

struct SplitCase {
  std::string text;
  std::vector<std::string> prims;
  // Quoting the text in gtest's parameter output makes leading and trailing blanks visible.
  friend void PrintTo(const SplitCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }
};

class RuleTextTest : public RegelTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(RuleTextTest, SplitsIntoPrimitiveRules) {
  tRegel& rule = RuleFromText(GetParam().text);
  std::vector<std::string> prims;
  // Prim names are the parts after trimming, in the order they stand in the text.
  for (int i = 0; i < rule.Count(); ++i)
    prims.push_back(rule.Prim(i)->GetName());
  EXPECT_EQ(prims, GetParam().prims);
}

// Blanks around each part are trimmed, empty parts between separators are dropped, and an empty
// text gives no parts at all.
INSTANTIATE_TEST_SUITE_P(
    Table, RuleTextTest,
    ::testing::Values(
        SplitCase{"/home/anna/Daten/*/*.* - /home/anna/Daten/Temp/*/*.*",
                  {"/home/anna/Daten/*/*.*", "/home/anna/Daten/Temp/*/*.*"}},
        SplitCase{"  /home/anna/Daten/*/*.*  -  /home/anna/Daten/tmp/*.bak - /home/anna/x.doc ",
                  {"/home/anna/Daten/*/*.*", "/home/anna/Daten/tmp/*.bak", "/home/anna/x.doc"}},
        // Only " - " separates: a "-" inside or at the end of a name does not, whatever
        // stands on its other side.
        SplitCase{"/home/anna/My-Files/*.*", {"/home/anna/My-Files/*.*"}},
        SplitCase{"/home/anna/Fotos/2024-05/*/*.jpg - /home/anna/Fotos/2024-05/alt/*/*.*",
                  {"/home/anna/Fotos/2024-05/*/*.jpg", "/home/anna/Fotos/2024-05/alt/*/*.*"}},
        SplitCase{"/home/anna/notes-", {"/home/anna/notes-"}},
        SplitCase{"/home/anna/-entwurf.txt", {"/home/anna/-entwurf.txt"}},
        SplitCase{"/home/anna/Daten/*.*- /home/anna/x -/y.txt",
                  {"/home/anna/Daten/*.*- /home/anna/x -/y.txt"}},
        SplitCase{"/home/anna/a-/*.* - /home/anna/a-/b -/*.*",
                  {"/home/anna/a-/*.*", "/home/anna/a-/b -/*.*"}},
        SplitCase{"/home/anna/a.txt - - ", {"/home/anna/a.txt"}}, SplitCase{"", {}}));

TEST_F(RegelTest, AnExistingFolderWithoutMasksMeansItsFiles) {
  TempTree tree;
  tree.WriteFile("Daten/a.txt");
  tree.WriteFile("Daten/Sub/b.txt");
  const std::string folder = tree.Path("Daten");
  struct Case {
    std::string text;
    std::vector<std::string> prims;
  };
  const Case cases[] = {
      {folder, {folder + "/*.*"}},
      {" " + folder + " ", {folder + "/*.*"}},
      {folder + "/", {folder + "/*.*"}},
      {folder + "/*/*.txt - " + folder + "/Sub", {folder + "/*/*.txt", folder + "/Sub/*.*"}},
      {tree.Path("Daten/a.txt"), {tree.Path("Daten/a.txt")}},  // a file stays a file
      {tree.Path("fehlt"), {tree.Path("fehlt")}},              // nothing there: a file name
  };
  for (const Case& c : cases) {
    tRegel& rule = RuleFromText(c.text);
    std::vector<std::string> prims;
    for (int i = 0; i < rule.Count(); ++i)
      prims.push_back(rule.Prim(i)->GetName());
    EXPECT_EQ(prims, c.prims) << c.text;
  }
  // Without "/*" the sub-folders do not count.
  tRegel& rule = RuleFromText(folder);
  EXPECT_FALSE(rule.Prim(0)->Recursive());
  EXPECT_TRUE(rule.Matches(folder + "/a.txt"));
  EXPECT_FALSE(rule.Matches(folder + "/Sub/b.txt"));
}

TEST_F(RegelTest, ControlCharactersAreRefused) {
  // Newline, tab, escape, DEL and a zero byte are refused; the last string is built with length 13
  // so the zero stays inside. A refused text leaves the rule without parts.
  for (const std::string& text :
       {std::string("/home/anna/a\nb/*.*"), std::string("/home/anna/*.*\n"),
        std::string("\t/home/anna/*.*"), std::string("/home/anna/\x1b[2J/*.*"),
        std::string("/home/anna/*.* - /home/anna/x\x7f"), std::string("/home/anna/\0x", 13)}) {
    tRegel* rule = tGenericNode::NewChild<tRegel>(*set_);
    EXPECT_FALSE(rule->SetAsText(text)) << text;
    EXPECT_EQ(rule->Count(), 0) << text;
    // SetParts refuses the same characters in an exclusion and in the include part.
    EXPECT_FALSE(rule->SetParts("/home/anna/*.*", std::vector<std::string>{text})) << text;
    EXPECT_FALSE(rule->SetParts(text, {})) << text;
    EXPECT_EQ(rule->Count(), 0) << text;
  }
  // Letters beyond ASCII in UTF-8 are accepted.
  EXPECT_TRUE(RuleFromText("/home/anna/Grüße/*.*").Count() == 1);
}

TEST_F(RegelTest, PartsGivenOneByOneAreTakenWhole) {
  tRegel* rule = tGenericNode::NewChild<tRegel>(*set_);
  // Parts given one by one are trimmed but not split on " - ", and a blank exclusion is dropped,
  // so four strings give three parts.
  const std::vector<std::string> exclusions = {"/home/anna/Musik - Live/*/*.*", "  ",
                                               " /home/anna/a - b.txt "};
  ASSERT_TRUE(rule->SetParts("/home/anna/*/*.* ", exclusions));
  ASSERT_EQ(rule->Count(), 3);
  EXPECT_EQ(rule->Prim(0)->GetName(), "/home/anna/*/*.*");
  EXPECT_EQ(rule->Prim(1)->GetName(), "/home/anna/Musik - Live/*/*.*");
  EXPECT_EQ(rule->Prim(2)->GetName(), "/home/anna/a - b.txt");
  EXPECT_FALSE(rule->Matches("/home/anna/Musik - Live/x/a.mp3"));
  EXPECT_FALSE(rule->Matches("/home/anna/a - b.txt"));
  EXPECT_TRUE(rule->Matches("/home/anna/a.txt"));

  tRegel* named = tGenericNode::NewChild<tRegel>(*set_);
  ASSERT_TRUE(named->SetParts("/home/anna/Aufnahmen - 2024/*.*", {}));
  ASSERT_EQ(named->Count(), 1);
  EXPECT_EQ(named->Prim(0)->Path(), "/home/anna/Aufnahmen - 2024");
  // A blank include part makes SetParts fail.
  EXPECT_FALSE(tGenericNode::NewChild<tRegel>(*set_)->SetParts("  ", {}));
}

TEST_F(RegelTest, RuleTextJoinsTheParts) {
  tRegel& rule = RuleFromText("/home/anna/Daten/*/(*.doc;*.xls)  -  /home/anna/Daten/alt/*/*.*");
  // GetAsText rebuilds the text from the parts: "; " between masks in parentheses and " - "
  // between parts, whatever spacing was given.
  EXPECT_EQ(rule.GetAsText(), "/home/anna/Daten/*/(*.doc; *.xls) - /home/anna/Daten/alt/*/*.*");
}

TEST_F(RegelTest, RuleWithoutPartsIsAProgrammingError) {
  tRegel* rule = tGenericNode::NewChild<tRegel>(*set_);
  // Asking a rule without parts for its text, or for any Prim index outside 0 to Count() - 1, is
  // an assertion failure.
  EXPECT_THROW(rule->GetAsText(), EAssertionFailed);
  EXPECT_THROW(rule->Prim(0), EAssertionFailed);
  rule->SetAsText("/a/*.*");
  EXPECT_THROW(rule->Prim(1), EAssertionFailed);
  EXPECT_THROW(rule->Prim(-1), EAssertionFailed);
}

TEST_F(RegelTest, ExclusionTakesFilesAndFoldersOut) {
  tRegel& rule = RuleFromText("/home/anna/Daten/*/*.* - /home/anna/Daten/Temp/*/*.*");
  // Daten is covered only in part because Temp is cut out; Temp and everything below it are
  // covered by none; Tempo shares only a prefix with Temp and stays selected.
  EXPECT_EQ(rule.Coverage("/home/anna/Daten"), covPartial);
  EXPECT_EQ(rule.Coverage("/home/anna/Daten/Temp"), covNone);
  EXPECT_EQ(rule.Coverage("/home/anna/Daten/Temp/sub"), covNone);
  EXPECT_EQ(rule.Coverage("/home/anna/Daten/Briefe"), covFull);
  EXPECT_EQ(rule.Coverage("/home/anna"), covPartial);
  EXPECT_EQ(rule.Coverage("/home/bob"), covNone);
  EXPECT_FALSE(rule.Matches("/home/anna/Daten/Temp/x.txt"));
  EXPECT_TRUE(rule.Matches("/home/anna/Daten/y.txt"));
  EXPECT_TRUE(rule.Matches("/home/anna/Daten/Tempo/y.txt"));
}

TEST_F(RegelTest, CreateForPathTellsFilesFromFolders) {
  TempTree tree;
  const std::string file = tree.WriteFile("Briefe/brief.doc");
  const std::string folder = tree.Path("Briefe");

  tRegel* fileRule = tRegel::CreateForPath(*set_, file);
  EXPECT_EQ(fileRule->GetAsText(), file);
  EXPECT_EQ(fileRule->GetName(), "Die Datei " + file);

  tRegel* folderRule = tRegel::CreateForPath(*set_, folder + "/");
  EXPECT_EQ(folderRule->GetAsText(), folder + "/*/*.*");
  EXPECT_EQ(folderRule->GetName(), "Alle Dateien aus dem Verzeichnis " + folder +
                                       " (und den Unterverzeichnissen hiervon)");
  // A path that does not exist is taken as a folder.
  EXPECT_EQ(tRegel::CreateForPath(*set_, "/nicht/da")->GetAsText(), "/nicht/da/*/*.*");
}

class WalkTest : public RegelTest {
 protected:
  // Hidden files and a hidden folder, an upper-case extension and a two-level Temp let the tests
  // check walk order, masks and exclusion.
  void SetUp() override {
    tree_.WriteFile("Daten/a.txt");
    tree_.WriteFile("Daten/.versteckt.txt");
    tree_.WriteFile("Daten/b.doc");
    tree_.WriteFile("Daten/Temp/t.txt");
    tree_.WriteFile("Daten/Temp/tief/u.txt");
    tree_.WriteFile("Daten/.config/c.txt");
    tree_.WriteFile("Daten/Sub/s.TXT");
  }
  std::string P(std::string_view relative) const { return tree_.Path(relative); }
  TempTree tree_;
};

// Names are visited in byte order, so dot names first, then upper-case folders, then lower-case
// files, and a folder is entered where its name stands; "*.txt" also selects s.TXT. The first host
// call reports the start folder.
TEST_F(WalkTest, VisitsHiddenFilesAndSubfoldersDepthFirst) {
  tRegel& rule = RuleFromText(P("Daten") + "/*/*.txt");
  FakeHost host;
  int result = -1;
  const auto files = Walk(rule, &host, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(files, (std::vector<std::string>{P("Daten/.config/c.txt"), P("Daten/.versteckt.txt"),
                                             P("Daten/Sub/s.TXT"), P("Daten/Temp/t.txt"),
                                             P("Daten/Temp/tief/u.txt"), P("Daten/a.txt")}));
  ASSERT_FALSE(host.calls.empty());
  EXPECT_EQ(host.calls.front(), "ProgressText|Suche nach Dateien|" + P("Daten"));
}

TEST_F(WalkTest, WithoutSubfoldersStaysInTheFolder) {
  tRegel& rule = RuleFromText(P("Daten") + "/*.*");
  EXPECT_EQ(Walk(rule, nullptr), (std::vector<std::string>{P("Daten/.versteckt.txt"),
                                                           P("Daten/a.txt"), P("Daten/b.doc")}));
}

TEST_F(WalkTest, ExclusionRejectsFilesButDoesNotPruneTheWalk) {
  // The exclusion filters files after they are found; Temp and Temp/tief are still entered, as the
  // progress call for tief shows.
  tRegel& rule = RuleFromText(P("Daten") + "/*/*.txt - " + P("Daten/Temp") + "/*/*.*");
  FakeHost host;
  const auto files = Walk(rule, &host);
  EXPECT_EQ(files, (std::vector<std::string>{P("Daten/.config/c.txt"), P("Daten/.versteckt.txt"),
                                             P("Daten/Sub/s.TXT"), P("Daten/a.txt")}));
  // The excluded folders were still listed.
  const std::string tief = "ProgressText|Suche nach Dateien|" + P("Daten/Temp/tief");
  EXPECT_NE(std::find(host.calls.begin(), host.calls.end(), tief), host.calls.end());
}

TEST_F(WalkTest, CancelledWalkEndsWithOne) {
  tRegel& rule = RuleFromText(P("Daten") + "/*/*.*");
  FakeHost host;
  // The host stops at its third progress call; the walk then returns 1 and lists no more folders.
  host.stopAtProgressCall = 3;
  int result = -1;
  const auto files = Walk(rule, &host, &result);
  EXPECT_EQ(result, 1);
  EXPECT_LT(files.size(), 2u);
  EXPECT_EQ(host.progressCalls, 3);  // nothing further was listed after the stop
}

TEST_F(WalkTest, TheHookHearsOfEachRunOfFilesBeforeTheirCallbacks) {
  tree_.WriteFile("Daten/z.txt");
  tRegel& rule = RuleFromText(P("Daten") + "/*/*.txt");
  std::vector<std::string> events;
  // The hook receives a folder and the selected names of one run before any callback for those
  // names.
  const tFolderHook hook = [&events](const std::string& folder,
                                     std::span<const std::string> fileNames) {
    std::string event = "hook " + folder + ":";
    for (const std::string& name : fileNames)
      event += " " + name;
    events.push_back(event);
  };
  const int result = rule.ForEachFile(
      [&events](const std::string& fileName, tRegel&) {
        events.push_back(fileName);
        return 0;
      },
      nullptr, &hook);
  EXPECT_EQ(result, 0);
  // The selected files up to each sub-folder the walk enters, then those after it; "b.doc"
  // is not selected, a run without selected files is not told; the callbacks keep the order
  // of a walk without hook.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "hook " + P("Daten/.config") + ": " + P("Daten/.config/c.txt"),
                        P("Daten/.config/c.txt"),
                        "hook " + P("Daten") + ": " + P("Daten/.versteckt.txt"),
                        P("Daten/.versteckt.txt"),
                        "hook " + P("Daten/Sub") + ": " + P("Daten/Sub/s.TXT"),
                        P("Daten/Sub/s.TXT"),
                        "hook " + P("Daten/Temp") + ": " + P("Daten/Temp/t.txt"),
                        P("Daten/Temp/t.txt"),
                        "hook " + P("Daten/Temp/tief") + ": " + P("Daten/Temp/tief/u.txt"),
                        P("Daten/Temp/tief/u.txt"),
                        "hook " + P("Daten") + ": " + P("Daten/a.txt") + " " + P("Daten/z.txt"),
                        P("Daten/a.txt"),
                        P("Daten/z.txt"),
                    }));
}

TEST_F(WalkTest, NonZeroCallbackResultEndsTheWalkAndIsReturned) {
  tRegel& rule = RuleFromText(P("Daten") + "/*/*.*");
  int seen = 0;
  const int result = rule.ForEachFile(
      [&seen](const std::string&, tRegel&) { return ++seen == 2 ? 7 : 0; }, nullptr);
  EXPECT_EQ(result, 7);
  EXPECT_EQ(seen, 2);
}

TEST_F(WalkTest, FolderThatCannotBeListedGivesNoFiles) {
  tRegel& rule = RuleFromText(P("fehlt") + "/*/*.*");
  int result = -1;
  // A folder that cannot be listed yields no files and the walk still returns 0.
  EXPECT_TRUE(Walk(rule, nullptr, &result).empty());
  EXPECT_EQ(result, 0);
}

TEST_F(WalkTest, LinkedFoldersAreNotFollowedButLinkedFilesCount) {
  // zurueck points back up to Daten, so following it would loop; only link.txt and s.TXT count,
  // and the linked folder is not entered.
  ASSERT_EQ(symlink(P("Daten").c_str(), P("Daten/Sub/zurueck").c_str()), 0);
  ASSERT_EQ(symlink(P("Daten/a.txt").c_str(), P("Daten/Sub/link.txt").c_str()), 0);
  tRegel& rule = RuleFromText(P("Daten/Sub") + "/*/*.*");
  EXPECT_EQ(Walk(rule, nullptr),
            (std::vector<std::string>{P("Daten/Sub/link.txt"), P("Daten/Sub/s.TXT")}));
}

}  // namespace
}  // namespace qb
