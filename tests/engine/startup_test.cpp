// The worker's start-up with every combination of account file and index.

#include <gtest/gtest.h>

#include "engine/chain_cipher.h"
#include "engine/index_file.h"
#include "engine/key_chain.h"
#include "engine/worker.h"
#include "model/record_stream_memory.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "shell/core/texts.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::WorkerFixture;

// How the account file is left before start-up: as saved, deleted, or overwritten with bytes that
// do not form an account.
enum class Account { Present, Missing, Unreadable };
// How the index is left: as written, deleted, still written but with the saved account naming
// another key check, cut to its first 30 bytes, or replaced by an encrypted header of version 4.
enum class Index { Present, Missing, WrongKey, Damaged, Newer };

// One row of the start-up table; `name` becomes the suffix of the test's name.
struct StartCase {
  std::string name;
  Account account;
  Index index;
  // What the stubbed wizard returns; it only matters in rows where start-up runs the wizard.
  bool wizardCompletes;
  std::vector<int> messages;  // text numbers of the "Orvane Quillbank" boxes, in order
  // The expected return of `StartUp`: in the table it is true for "BothThere" and for each row
  // whose wizard completes, and false otherwise.
  bool result;
  bool wizardRan;
  // Expected text after "File-Status:  " in the log; in the table the first mark is "x" only in
  // "BothThere", and the second is "-" in every row whose account is missing or unreadable.
  std::string fileStatus;
};

class StartUpTest : public WorkerFixture, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUpTest, LoadsWhatThereIsAndTellsWhatIsWrong) {
  const StartCase& c = GetParam();
  // Every case starts from a working pair: one version in the tree goes into the index and the
  // account is saved, and only then is each file damaged as the row says.
  tWorker& worker = Worker();
  const std::string accountFile = AppFile(kAccountFileName);
  const std::string indexFile = AppFile(kIndexFileName);
  Roots().versions->FindOrCreateFile("/home/a.txt").CreateVersion(1, 2, "h");
  ASSERT_TRUE(worker.WriteIndex());
  ASSERT_TRUE(worker.Connection().SaveAccount(accountFile));
  if (c.account == Account::Missing) DeleteFileAt(accountFile);
  if (c.account == Account::Unreadable) {
    // The file still exists, so start-up has to find it unreadable rather than missing.
    ASSERT_TRUE(ReplaceFileAtomically(accountFile, "kaputt"));
  }
  if (c.index == Index::Missing) DeleteFileAt(indexFile);
  if (c.index == Index::Newer) {
    // An index of version 4 comes from a newer program.
    ACS_TACMemoryStream plain, encrypted;
    // Only a header is written, and it is encrypted with the fixture's own key check, so the file
    // decrypts; version 4 is the only thing that sets it apart.
    plain.FileType = kIndexFileType;
    plain.Version = 4;
    plain.SubVersion = 1;
    plain.WriteHeader();
    // Rewinds to the start so `EncryptStream` reads the header just written rather than starting
    // at its end.
    plain.Seek(0, tSeekOrigin::Begin);
    EncryptStream(keyCheck_, plain, encrypted, plain.Size());
    ASSERT_TRUE(ReplaceFileAtomically(indexFile, encrypted.Text()));
  }
  if (c.index == Index::Damaged) {
    // Thirty bytes keep the start of the file but not a whole index.
    const std::string bytes = test::ReadWholeFile(indexFile);
    ASSERT_TRUE(ReplaceFileAtomically(indexFile, bytes.substr(0, 30)));
  }
  // The account in memory is what start-up loads, not what the test set up.
  worker.Connection().SetKeyCheck(c.index == Index::WrongKey ? KeyCheckFromKeyWord("anders")
                                                             : std::string());
  // The key check from "anders" is saved into the account, so start-up loads an account that does
  // not match the index written with `keyCheck_`.
  if (c.index == Index::WrongKey) {
    ASSERT_TRUE(worker.Connection().SaveAccount(accountFile));
  }
  // Empties the tree, so a version found after start-up can only have come from the loaded index.
  Roots().CreateFresh();

  // Stands in for the wizard: it checks that WebDAV is asked for, gives the account the fixture's
  // key check and the user "anna", and reports `wizardCompletes`.
  Host().wizard = [&](bool webDav) {
    EXPECT_TRUE(webDav);
    worker.Connection().SetKeyCheck(keyCheck_);
    worker.Connection().SetUserName("anna");
    return c.wizardCompletes;
  };
  bool wizardRan = false;
  // `StartUp` sets `wizardRan` through its reference argument; the local starts false, so a
  // start-up that never touches it counts as not having run the wizard.
  EXPECT_EQ(worker.StartUp(wizardRan), c.result);
  EXPECT_EQ(wizardRan, c.wizardRan);

  std::vector<std::string> expected;
  // Each text number becomes the full message-box call with the suffix "|48"; for "WrongKeyWord"
  // this gives the texts 70 and then 85.
  for (int text : c.messages)
    expected.push_back("MessageBox|Orvane Quillbank|" + LoadTableText(text) + "|48");
  // The whole list is compared in order, so an extra box, a missing box or a changed order fails
  // the case.
  EXPECT_EQ(Host().CallsStartingWith("MessageBox|Orvane Quillbank|"), expected);
  const auto lines = LogLines();
  // The log line must match exactly, including the two spaces after the colon.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "File-Status:  " + c.fileStatus), lines.end());
  // Only with both files intact must the single version created above come back, since
  // `CreateFresh` removed it from memory.
  if (c.index == Index::Present && c.account == Account::Present) {
    EXPECT_EQ(Roots().versions->FindOrCreateFile("/home/a.txt").Count(), 1);
  }
  if (c.wizardRan && c.wizardCompletes) {
    // The wizard's account is saved and a new index written.
    tAccountData saved;
    // The account is read from disk: the wizard's values must have been saved, not just held in
    // the connection.
    ASSERT_TRUE(LoadAccountFile(accountFile, saved, nullptr));
    EXPECT_EQ(saved.userName, "anna");
    EXPECT_TRUE(PathExists(indexFile));
  }
}

// Each row with a readable account and an index that is missing or fails to load expects box 85
// last; rows with a missing or unreadable account never show 85.
INSTANTIATE_TEST_SUITE_P(Table, StartUpTest,
                         ::testing::Values(StartCase{"BothThere",
                                                     Account::Present,
                                                     Index::Present,
                                                     false,
                                                     {},
                                                     true,
                                                     false,
                                                     "  FDX: x  FTD: x"},
                                           StartCase{"NoIndexWizardDone",
                                                     Account::Present,
                                                     Index::Missing,
                                                     true,
                                                     {85},
                                                     true,
                                                     true,
                                                     "  FDX: -  FTD: x"},
                                           StartCase{"NoIndexWizardCancelled",
                                                     Account::Present,
                                                     Index::Missing,
                                                     false,
                                                     {85},
                                                     false,
                                                     true,
                                                     "  FDX: -  FTD: x"},
                                           StartCase{"WrongKeyWord",
                                                     Account::Present,
                                                     Index::WrongKey,
                                                     false,
                                                     {70, 85},
                                                     false,
                                                     true,
                                                     "  FDX: -  FTD: x"},
                                           StartCase{"NewerIndex",
                                                     Account::Present,
                                                     Index::Newer,
                                                     false,
                                                     {5, 85},
                                                     false,
                                                     true,
                                                     "  FDX: -  FTD: x"},
                                           StartCase{"DamagedIndex",
                                                     Account::Present,
                                                     Index::Damaged,
                                                     false,
                                                     {71, 85},
                                                     false,
                                                     true,
                                                     "  FDX: -  FTD: x"},
                                           StartCase{"NoAccount",
                                                     Account::Missing,
                                                     Index::Present,
                                                     false,
                                                     {78},
                                                     false,
                                                     true,
                                                     "  FDX: -  FTD: -"},
                                           StartCase{"UnreadableAccount",
                                                     Account::Unreadable,
                                                     Index::Present,
                                                     false,
                                                     {76, 78},
                                                     false,
                                                     true,
                                                     "  FDX: -  FTD: -"},
                                           StartCase{"UnreadableAccountNoIndex",
                                                     Account::Unreadable,
                                                     Index::Missing,
                                                     true,
                                                     {76},
                                                     true,
                                                     true,
                                                     "  FDX: -  FTD: -"},
                                           StartCase{"NewInstallation",
                                                     Account::Missing,
                                                     Index::Missing,
                                                     true,
                                                     {},
                                                     true,
                                                     true,
                                                     "  FDX: -  FTD: -"}),
                         [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace qb
