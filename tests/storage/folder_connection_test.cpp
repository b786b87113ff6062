// The tests' folder connection: the server behaviour other tests rely on (layout, answers,
// listings, quota) and the failures it makes on request.

#include "support/folder_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::FolderConnection;

// Fixture giving each test a fresh temporary tree whose "server" folder is the connection's root.
// Members initialise in declaration order, so tree must come before root and root before
// connection.
class FolderConnectionTest : public ::testing::Test {
 protected:
  test::TempTree tree;
  std::string root = tree.MakeFolder("server");
  FolderConnection connection{root};

  // Records the handler's view of every report.
  std::vector<std::string> reports;
  // Installs a handler that records the first line, second line, current fraction and byte count,
  // joined by "|", and returns the given answer on every report. Tests pass false to stop a
  // transfer from the handler. The unnamed float argument is ignored.
  void RecordReports(bool answer = true) {
    connection.SetProgressHandler([this, answer](const std::string& line1, const std::string& line2,
                                                 float, float current, std::int64_t bytes) {
      // std::to_string prints a float with six decimals, so 16384/40000 appears as "0.409600".
      reports.push_back(line1 + "|" + line2 + "|" + std::to_string(current) + "|" +
                        std::to_string(bytes));
      return answer;
    });
  }
};

TEST_F(FolderConnectionTest, UploadAndDownloadKeepTheRemoteLayout) {
  tree.MakeFolder("server/Laptop");
  const std::string local = tree.Path("brief.bin");
  // 40000 bytes in pieces of 16384 reach 16384, then 32768, then 40000, giving fractions 0.4096,
  // 0.8192 and 1.
  test::WriteFileOfSize(local, 40000, 'q');
  RecordReports();

  // The remote path has backslashes and a leading separator, yet the file must land at
  // root/Laptop/kt1.swf. Both separators therefore map to folders under the root.
  ASSERT_EQ(connection.Upload(local, "\\Laptop\\kt1.swf", "brief.txt"), crOk);
  EXPECT_EQ(test::ReadWholeFile(root + "/Laptop/kt1.swf"), std::string(40000, 'q'));
  // On success the last code reads 0 and the last text is empty.
  EXPECT_EQ(connection.GetLastCode(), 0);
  EXPECT_EQ(connection.GetLastText(), "");
  // Three pieces of at most 16384 bytes, one report each.
  EXPECT_EQ(reports, (std::vector<std::string>{"Hochladen|brief.txt|0.409600|16384",
                                               "Hochladen|brief.txt|0.819200|32768",
                                               "Hochladen|brief.txt|1.000000|40000"}));

  // The same file is fetched with forward slashes and no leading separator, and the local copy
  // must match byte for byte.
  ASSERT_EQ(connection.Download("Laptop/kt1.swf", tree.Path("zurueck.bin"), "brief.txt"), crOk);
  EXPECT_EQ(test::ReadWholeFile(tree.Path("zurueck.bin")), std::string(40000, 'q'));

  // An empty file moves too, with one report.
  reports.clear();
  const std::string empty = tree.WriteFile("leer.txt", "");
  // A zero-length upload must still give one report, at fraction 1 with 0 bytes.
  ASSERT_EQ(connection.Upload(empty, "Laptop/kt2.swf", "leer.txt"), crOk);
  EXPECT_EQ(reports, std::vector<std::string>{"Hochladen|leer.txt|1.000000|0"});

  // The log keeps each call's remote path exactly as passed, backslashes included, with the
  // display name and in call order.
  EXPECT_EQ(connection.log, (std::vector<std::string>{"Upload|\\Laptop\\kt1.swf|brief.txt",
                                                      "Download|Laptop/kt1.swf|brief.txt",
                                                      "Upload|Laptop/kt2.swf|leer.txt"}));
}

// One row of the answer table: the test name, the call to make, and the result and last code it
// must give.
struct AnswerCase {
  const char* name;
  // Runs one call on a root holding "b/kt1.swf" and the local file "local.txt".
  tConnectionResult (*call)(FolderConnection& c, const std::string& local);
  tConnectionResult result;
  // A code of 0 marks a failure on the local side that carries no server code.
  std::int32_t code;
};

class ServerAnswerTest : public FolderConnectionTest,
                         public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ServerAnswerTest, AnswersAsAServerWould) {
  // Seeds the layout that every row's call assumes.
  tree.WriteFile("server/b/kt1.swf", "stored");
  const std::string local = tree.WriteFile("local.txt", "new");
  EXPECT_EQ(GetParam().call(connection, local), GetParam().result);
  EXPECT_EQ(connection.GetLastCode(), GetParam().code);
  // Every failing row must leave a text, and only crOk leaves it empty.
  EXPECT_EQ(connection.GetLastText().empty(), GetParam().result == crOk);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerAnswerTest,
    ::testing::Values(
        AnswerCase{"UploadIntoMissingFolder",
                   [](FolderConnection& c, const std::string& local) {
                     // The folder "fehlt" does not exist under the root, so the upload must answer
                     // 409 instead of creating the folder.
                     return c.Upload(local, "fehlt/kt1.swf", "x");
                   },
                   crServerError, 409},
        AnswerCase{"UploadOfMissingLocalFile",
                   [](FolderConnection& c, const std::string& local) {
                     // The suffix names a local file that was never written, so the failure is
                     // local with code 0.
                     return c.Upload(local + ".fehlt", "b/kt2.swf", "x");
                   },
                   crLocalFileError, 0},
        AnswerCase{"DownloadOfMissingFile",
                   [](FolderConnection& c, const std::string& local) {
                     return c.Download("b/kt9.swf", local, "x");
                   },
                   crNotFound, 404},
        AnswerCase{
            "DeleteOfMissingFile",
            [](FolderConnection& c, const std::string&) { return c.DeleteFile("b/kt9.swf", "x"); },
            crNotFound, 404},
        AnswerCase{
            "DeleteFile",
            [](FolderConnection& c, const std::string&) { return c.DeleteFile("/b/kt1.swf", "x"); },
            crOk, 0},
        AnswerCase{"MakeDirThatExists",
                   [](FolderConnection& c, const std::string&) { return c.MakeDir("b", "x"); },
                   crOk, 0},
        AnswerCase{"MakeDirWithoutParent",
                   [](FolderConnection& c, const std::string&) { return c.MakeDir("a/b/c", "x"); },
                   crServerError, 409},
        AnswerCase{
            "RemoveMissingDir",
            [](FolderConnection& c, const std::string&) { return c.RemoveDir("fehlt", "x"); },
            crNotFound, 404},
        AnswerCase{"PathLeavingTheRoot",
                   [](FolderConnection& c, const std::string& local) {
                     // "b/.." returns to the root and the second ".." climbs above it, so the call
                     // must be refused with 400. A single ".." would stay inside the root.
                     return c.Upload(local, "b/../../draussen.swf", "x");
                   },
                   crServerError, 400}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FolderConnectionTest, FoldersAreMadeAndRemovedWithTheirContent) {
  ASSERT_EQ(connection.MakeDir("Laptop", "Laptop"), crOk);
  // The nested path uses a backslash and is made after its parent exists.
  ASSERT_EQ(connection.MakeDir("Laptop\\alt", "alt"), crOk);
  tree.WriteFile("server/Laptop/alt/kt1.swf");
  // Removing a folder that still holds a subfolder and a file must succeed and delete all of it,
  // while the root itself stays.
  ASSERT_EQ(connection.RemoveDir("Laptop", "Laptop"), crOk);
  EXPECT_FALSE(PathExists(root + "/Laptop"));
  EXPECT_TRUE(PathExists(root));
}

struct ListCase {
  const char* name;
  tListMode mode;
  std::vector<std::string> expected;
};

class ListDirTest : public FolderConnectionTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListDirTest, GivesTheEntriesOfTheMode) {
  // The names mix letter case, a leading dot, a file named "swf" with no dot, a folder whose name
  // ends in ".swf" and a plain subfolder. Each listing mode therefore shows which entries it
  // keeps.
  for (const char* file : {"b/kt1.swf", "b/KT2.SWF", "b/index.swf", "b/Index.SWF", "b/notiz.txt",
                           "b/swf", "b/.kt3.swf", "b/ordner.swf/kt4.swf", "b/unter/kt5.swf"})
    tree.WriteFile(std::string("server/") + file);
  // The output starts with a stale entry that no expected list contains, so ListDir must clear it
  // before filling.
  std::vector<std::string> output = {"alt"};
  // "\\b\\", with a separator on each side, must name the same folder as "b".
  ASSERT_EQ(connection.ListDir("\\b\\", GetParam().mode, output), crOk);
  EXPECT_EQ(output, GetParam().expected);
}

// Sorting is by byte value, so ".", then uppercase, then lowercase. All lists the folder "b" first
// and does not descend into subfolders. Folders gives bare names, while the other modes prefix
// "b/". Objects keeps ".swf" files in either case but drops both index files, the bare "swf" and
// folders.
INSTANTIATE_TEST_SUITE_P(
    Table, ListDirTest,
    ::testing::Values(ListCase{"All",
                               kListAll,
                               {"b", "b/.kt3.swf", "b/Index.SWF", "b/KT2.SWF", "b/index.swf",
                                "b/kt1.swf", "b/notiz.txt", "b/ordner.swf", "b/swf", "b/unter"}},
                      ListCase{"Folders", kListFolders, {"ordner.swf", "unter"}},
                      ListCase{"Files",
                               kListFiles,
                               {"b/.kt3.swf", "b/Index.SWF", "b/KT2.SWF", "b/index.swf",
                                "b/kt1.swf", "b/notiz.txt", "b/swf"}},
                      ListCase{"Objects", kListObjects, {"b/.kt3.swf", "b/KT2.SWF", "b/kt1.swf"}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FolderConnectionTest, ListingOfAMissingFolderIsNotFound) {
  std::vector<std::string> output = {"alt"};
  EXPECT_EQ(connection.ListDir("fehlt", kListFiles, output), crNotFound);
  // Even on failure the stale entry is gone.
  EXPECT_TRUE(output.empty());
}

TEST_F(FolderConnectionTest, QuotaCountsTheStoredBytesOrTakesTheSetValues) {
  // MakeFolder returns the path it made, which is used to place the first file.
  test::WriteFileOfSize(tree.MakeFolder("server/b") + "/kt1.swf", 1025);
  test::WriteFileOfSize(root + "/b/kt2.swf", 1024);
  connection.totalKb = 5000;
  connection.fileLimit = 10;
  tQuota quota;
  // Used space is counted from the stored files: 1025 + 1024 = 2049 bytes, just over two
  // kilobytes.
  connection.GetQuota(quota);
  EXPECT_EQ(quota.usedKb, 3);  // 2049 bytes, rounded up
  EXPECT_EQ(quota.filesUsed, 2);
  EXPECT_EQ(quota.totalKb, 5000);
  EXPECT_EQ(quota.fileLimit, 10);
  EXPECT_EQ(quota.error, "");

  // A set fixedUsedKb replaces the counted value.
  connection.fixedUsedKb = 4999;
  connection.GetQuota(quota);
  EXPECT_EQ(quota.usedKb, 4999);

  // With quotaError set, the text passes through and totalKb reads 0 instead of the set 5000.
  connection.quotaError = "Kontingent nicht lesbar";
  connection.GetQuota(quota);
  EXPECT_EQ(quota.error, "Kontingent nicht lesbar");
  EXPECT_EQ(quota.totalKb, 0);
}

// ---- failures on request ----

TEST_F(FolderConnectionTest, UploadFailsAtTheChosenCallAndLeavesTheRemoteFile) {
  tree.WriteFile("server/b/kt1.swf", "stored");
  const std::string local = tree.WriteFile("local.txt", "new content");
  // The entry targets the second upload call: its result, code and text, and false so that no
  // bytes are written. The first call still passes.
  connection.uploadFailures.push_back({2, crForbidden, 403, "Forbidden", false});
  EXPECT_EQ(connection.Upload(local, "b/kt2.swf", "x"), crOk);
  EXPECT_EQ(connection.Upload(local, "b/kt1.swf", "x"), crForbidden);
  EXPECT_EQ(connection.GetLastCode(), 403);
  EXPECT_EQ(connection.GetLastText(), "Forbidden");
  EXPECT_EQ(test::ReadWholeFile(root + "/b/kt1.swf"), "stored");
  // The entry acts once, so the third call succeeds and the code returns to 0. The failed call
  // still counts among the three uploads.
  EXPECT_EQ(connection.Upload(local, "b/kt1.swf", "x"), crOk);
  EXPECT_EQ(connection.GetLastCode(), 0);
  EXPECT_EQ(connection.uploads, 3);
}

TEST_F(FolderConnectionTest, PartialUploadLeavesHalfTheBytes) {
  tree.WriteFile("server/b/kt1.swf", "stored");
  const std::string local = tree.Path("gross.bin");
  test::WriteFileOfSize(local, 50000, 'g');
  // With the last field true, the first call stops after 25000 of 50000 bytes and truncates the
  // remote file to exactly that.
  connection.uploadFailures.push_back({1, crServerError, 507, "Insufficient Storage", true});
  RecordReports();
  EXPECT_EQ(connection.Upload(local, "b/kt1.swf", "gross.bin"), crServerError);
  EXPECT_EQ(connection.GetLastCode(), 507);
  EXPECT_EQ(test::ReadWholeFile(root + "/b/kt1.swf"), std::string(25000, 'g'));
  EXPECT_EQ(reports.back(), "Hochladen|gross.bin|0.500000|25000");
}

TEST_F(FolderConnectionTest, DownloadOfANamedPathAnswersMissing) {
  tree.WriteFile("server/b/index.swf", "index");
  // The set holds the path without a leading separator, while the call asks with backslashes, so
  // the lookup must happen after the path is normalised.
  connection.missingDownloads.insert("b/index.swf");
  EXPECT_EQ(connection.Download("\\b\\index.swf", tree.Path("index.swf"), "x"), crNotFound);
  EXPECT_EQ(connection.GetLastCode(), 404);
  // A not-found answer must not create the local file.
  EXPECT_FALSE(PathExists(tree.Path("index.swf")));
}

TEST_F(FolderConnectionTest, StoppedTransfersLeaveNothingBehind) {
  tree.MakeFolder("server/b");
  const std::string local = tree.Path("gross.bin");
  test::WriteFileOfSize(local, 50000, 'g');
  std::vector<std::int64_t> seen;
  // onPiece sees the kind, the normalised remote path, the bytes done and the total after each
  // piece. Returning false stops the transfer.
  connection.onPiece = [&seen](const std::string& kind, const std::string& remote,
                               std::int64_t done, std::int64_t total) {
    EXPECT_EQ(kind, "Upload");
    EXPECT_EQ(remote, "b/kt1.swf");
    EXPECT_EQ(total, 50000);
    seen.push_back(done);
    // Returns true at 16384 and false at 32768, so exactly two pieces pass before the upload ends
    // with crAborted.
    return done < 32768;
  };
  EXPECT_EQ(connection.Upload(local, "b/kt1.swf", "x"), crAborted);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{16384, 32768}));
  // The aborted upload leaves no remote file, not even a partial one.
  EXPECT_FALSE(PathExists(root + "/b/kt1.swf"));

  // The user stops through the progress handler; the old local file stays.
  connection.onPiece = nullptr;
  ASSERT_EQ(connection.Upload(local, "b/kt1.swf", "x"), crOk);
  const std::string target = tree.WriteFile("ziel.bin", "alt");
  RecordReports(false);
  // The handler answers false on its first report, so the download stops after one report and the
  // existing target keeps "alt".
  EXPECT_EQ(connection.Download("b/kt1.swf", target, "x"), crAborted);
  EXPECT_EQ(reports.size(), 1u);
  EXPECT_EQ(test::ReadWholeFile(target), "alt");
}

TEST_F(FolderConnectionTest, ConnectCountsAndAnswersAsSet) {
  // Connect answers with connectAnswer, which is true until the test changes it.
  EXPECT_TRUE(connection.Connect("https://dav.example.org", false, true, false));
  connection.Disconnect();
  connection.connectAnswer = false;
  EXPECT_FALSE(connection.Connect("https://dav.example.org", false, true, false));
  // Both attempts count, the refused one included, and after Disconnect and a refused Connect the
  // connection is not marked connected.
  EXPECT_EQ(connection.connects, 2);
  EXPECT_FALSE(connection.connected);
  EXPECT_EQ(connection.CallsStartingWith("Connect|").size(), 2u);
  EXPECT_TRUE(connection.IsWebDav());
}

}  // namespace
}  // namespace qb
