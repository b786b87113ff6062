/*
 * Tests the encrypted index file, which holds the version tree, the rule sets, the last object
 * number and four quota figures. The IndexTest fixture can fill the model with known values. It
 * can also build a plain record stream by hand and encrypt it with the fixture's key check, so a
 * test can place exact bytes in the index file. The tests cover a full round trip, a table of
 * damaged files with the result code for each, and conversion of the older version-2 layout into
 * rules and versions. They also check that unchanged bytes are not rewritten, that a write killed
 * midway leaves the old file, and that the index uploads to and downloads from the server. After
 * any failed read, the trees in memory must be the same objects with the same content as before.
 */
#include "engine/index_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>

#include "engine/chain_cipher.h"
#include "engine/key_chain.h"
#include "engine/worker.h"
#include "model/record_stream.h"
#include "model/record_stream_file.h"
#include "model/record_stream_memory.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::WorkerFixture;

class IndexTest : public WorkerFixture {
 protected:
  // Every test reads and writes this one path inside the fixture's application folder.
  std::string IndexPath() const { return AppFile(kIndexFileName); }

  // A tree with every field of a version set, rules in several sets, counter and figures.
  void FillModel(tWorker& worker) {
    tVerRoot& versions = *Roots().versions;
    // The counter is set above both version numbers used below, so reading it back as 41 shows it
    // was stored and not derived from the versions.
    versions.LastNumber = 41;
    // Going by the checks after reading, the arguments to CreateVersion are the number, the kind
    // and the hash.
    tVerVersion& v = versions.FindOrCreateFile("/home/anna/Daten/brief.doc")
                         .CreateVersion(40, 3, "rL0Y20zC+Fzt72VPzMSk2A==");
    v.Size = 123456;
    v.StoredSize = 65432;
    v.FileTime = 46001.25;
    v.BackupTime = 46002.75;
    // Missing is set to true so the round trip shows that a non-default flag survives.
    v.Missing = true;
    // This is a second version of the same file, so the file holds two versions in order and the
    // round trip expects Version(0) to be number 40.
    versions.FindOrCreateFile("/home/anna/Daten/brief.doc").CreateVersion(41, 6, "x").Size = 7;
    // This entry is checked again after each failed read in BadIndexTest, which expects exactly
    // one version.
    versions.FindOrCreateFile("/etc/hosts").CreateVersion(12, 1, "y");
    // A rule with a group of masks and an exclusion part shows that the whole text round-trips
    // unchanged, not only simple masks.
    RuleFor("/home/anna/Daten/*/(*.doc; *.xls) - /home/anna/Daten/alt/*/*.*", 2);
    RuleFor("/home/anna/Bilder/*/*.jpg", 5);
    RuleFor("/etc/hosts", 6);
    // All four figures differ, so a read that mixed up their order would fail a check.
    worker.QuotaFreeKb = 1000;
    worker.FilesFree = 20;
    worker.QuotaTotalKb = 5000;
    worker.FilesTotal = 30;
  }

  // Encrypts a plain record stream (as the test writes it) into the index file.
  void WritePlain(ACS_TACMemoryStream& plain, const std::string& keyCheck) {
    ACS_TACMemoryStream encrypted;
    // The writes left the position at the end, so the stream is rewound before exactly Size()
    // bytes are encrypted.
    plain.Seek(0, tSeekOrigin::Begin);
    EncryptStream(keyCheck, plain, encrypted, plain.Size());
    // An ASSERT inside a void helper only leaves the helper, so the calling test goes on after a
    // failed replace.
    ASSERT_TRUE(ReplaceFileAtomically(IndexPath(), encrypted.Text()));
  }

  // WriteHeader writes the stream's fields, so they must be set before the call and before any
  // body data.
  static void Header(ACS_TACStream& plain, int version, int subVersion) {
    plain.FileType = kIndexFileType;
    plain.Version = version;
    plain.SubVersion = subVersion;
    plain.WriteHeader();
  }
};

TEST_F(IndexTest, RoundTripKeepsTreeRulesCounterAndFigures) {
  tWorker& worker = Worker();
  FillModel(worker);
  ASSERT_TRUE(worker.WriteIndex());
  struct stat st {};
  ASSERT_EQ(stat(IndexPath().c_str(), &st), 0);
  // A written index is readable and writable only by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The plain sequence: header of 21 bytes, then the counter.
  ACS_TACMemoryStream plain;
  {
    ACS_TACFileStream file(IndexPath(), kFileOpenRead);
    DecryptStream(keyCheck_, file, plain, file.Size());
    EXPECT_EQ(file.Size(), plain.Size());  // no header or padding of its own
  }
  // Decrypting left the position at the end, so the stream is rewound before the header is parsed.
  plain.Seek(0, tSeekOrigin::Begin);
  plain.ReadHeader();
  EXPECT_EQ(plain.FileType, 305419896);
  // Version 3 and subversion 1 is the layout written now; BadIndexTest expects any other
  // combination of version 3 to be rejected as unsupported.
  EXPECT_EQ(plain.Version, 3);
  EXPECT_EQ(plain.SubVersion, 1);
  EXPECT_EQ(plain.Position(), 21);
  // The counter comes directly after the header, and it is the LastNumber value of 41 set in
  // FillModel.
  EXPECT_EQ(plain.ReadInteger(), 41);

  // The trees and figures are cleared first, so the checks below can only pass if ReadIndex
  // restores them.
  Roots().CreateFresh();
  worker.QuotaFreeKb = worker.FilesFree = worker.QuotaTotalKb = worker.FilesTotal = 0;
  ASSERT_EQ(worker.ReadIndex(kIndexFileName), kIndexLoaded);
  EXPECT_EQ(Roots().versions->LastNumber, 41);
  EXPECT_EQ(worker.QuotaFreeKb, 1000);
  EXPECT_EQ(worker.FilesFree, 20);
  EXPECT_EQ(worker.QuotaTotalKb, 5000);
  EXPECT_EQ(worker.FilesTotal, 30);
  // FindOrCreateFile would make an empty entry if the path were missing, and the Count check below
  // would then catch it.
  const tVerFile& brief = Roots().versions->FindOrCreateFile("/home/anna/Daten/brief.doc");
  ASSERT_EQ(brief.Count(), 2);
  const tVerVersion& v = *brief.Version(0);
  EXPECT_EQ(v.Size, 123456);
  EXPECT_EQ(v.StoredSize, 65432);
  EXPECT_EQ(v.FileTime, 46001.25);
  EXPECT_EQ(v.BackupTime, 46002.75);
  EXPECT_EQ(v.Number, 40);
  EXPECT_EQ(v.Hash, "rL0Y20zC+Fzt72VPzMSk2A==");
  EXPECT_TRUE(v.Missing);
  EXPECT_EQ(v.Kind, 3);
  EXPECT_EQ(Roots().rules->Menge(2).Rule(0)->GetAsText(),
            "/home/anna/Daten/*/(*.doc; *.xls) - /home/anna/Daten/alt/*/*.*");
  EXPECT_EQ(Roots().rules->Menge(5).Rule(0)->GetAsText(), "/home/anna/Bilder/*/*.jpg");
  EXPECT_EQ(Roots().rules->Menge(6).Count(), 1);
  // After a successful read, the global roots point at the trees now held by Roots().
  EXPECT_EQ(VersionRoot(), Roots().versions.get());
  EXPECT_EQ(RuleRoot(), Roots().rules.get());
}

// The name selects how the test spoils the index and also becomes the test's name; result is the
// code that ReadIndex must return.
struct BadIndexCase {
  std::string name;
  std::int32_t result;
};

class BadIndexTest : public IndexTest, public ::testing::WithParamInterface<BadIndexCase> {};

TEST_P(BadIndexTest, GivesItsResultAndKeepsTheTreesInMemory) {
  tWorker& worker = Worker();
  FillModel(worker);
  // A valid index is written first, so each branch only has to spoil one thing about it.
  ASSERT_TRUE(worker.WriteIndex());
  const std::string name = GetParam().name;
  if (name == "Missing") {
    DeleteFileAt(IndexPath());
  } else if (name == "ZeroBytes") {
    ASSERT_TRUE(ReplaceFileAtomically(IndexPath(), ""));
  } else if (name == "WrongKeyWord") {
    // The file stays intact, but a different key check makes decryption give a header that does
    // not match, and the result is kIndexInvalid rather than kIndexDamaged.
    worker.Connection().SetKeyCheck(KeyCheckFromKeyWord("geheimnis 2026"));
  } else if (name == "Version4" || name == "OtherSubVersion" || name == "NotAnIndex") {
    ACS_TACMemoryStream plain;
    // For Version4 this writes version 4 with subversion 1; for OtherSubVersion it writes version
    // 3 with subversion 2.
    Header(plain, name == "Version4" ? 4 : 3, name == "OtherSubVersion" ? 2 : 1);
    if (name == "NotAnIndex") {
      // For NotAnIndex the stream is emptied and the header is rewritten with a file type other
      // than the index's, so only the file type is wrong.
      plain.SetSize(0);
      plain.Seek(0, tSeekOrigin::Begin);
      plain.FileType = 31;
      plain.WriteHeader();
    }
    // A counter follows the header so the body is not empty, and the header alone decides the
    // result.
    plain.WriteInteger(0);
    WritePlain(plain, keyCheck_);
  } else if (name == "DamagedBody") {
    ACS_TACMemoryStream plain;
    Header(plain, 3, 1);
    // Five integers of value 1 fill the places in front of the version tree, as in the layout
    // written by WriteIndex.
    for (int i = 0; i < 5; ++i)
      plain.WriteInteger(1);
    plain.WriteString("root");
    // A count far beyond the bytes that follow makes the reader run out of data while parsing,
    // which is reported as damage.
    plain.WriteInteger(1000000);  // files that are not there
    WritePlain(plain, keyCheck_);
  } else if (name == "SevenRuleSets") {
    ACS_TACMemoryStream plain;
    Header(plain, 3, 1);
    for (int i = 0; i < 5; ++i)
      plain.WriteInteger(1);
    // An empty version tree is valid, so only the value 7 that follows makes this read fail.
    tVerRoot().SaveToStream(plain);
    plain.WriteInteger(7);
    WritePlain(plain, keyCheck_);
  }
  // The pointer is captured to show that a failed read does not swap in a new tree object.
  tVerRoot* before = Roots().versions.get();
  EXPECT_EQ(worker.ReadIndex(kIndexFileName), GetParam().result);
  // A failed read leaves the trees of the program as they were.
  EXPECT_EQ(Roots().versions.get(), before);
  EXPECT_EQ(VersionRoot(), before);
  // The content from FillModel is still there, not only the same object.
  EXPECT_EQ(Roots().versions->FindOrCreateFile("/etc/hosts").Count(), 1);
  EXPECT_EQ(Roots().rules->Menge(2).Count(), 1);
}

// gtest requires parameter names made only of letters, digits and underscores, and every case name
// here meets that.
INSTANTIATE_TEST_SUITE_P(Table, BadIndexTest,
                         ::testing::Values(BadIndexCase{"Missing", kIndexNotOpened},
                                           BadIndexCase{"ZeroBytes", kIndexInvalid},
                                           BadIndexCase{"WrongKeyWord", kIndexInvalid},
                                           BadIndexCase{"NotAnIndex", kIndexInvalid},
                                           BadIndexCase{"Version4", kIndexUnsupported},
                                           BadIndexCase{"OtherSubVersion", kIndexUnsupported},
                                           BadIndexCase{"DamagedBody", kIndexDamaged},
                                           BadIndexCase{"SevenRuleSets", kIndexDamaged}),
                         [](const auto& param) { return param.param.name; });

// ---- the older index ----

void LegacyNode(ACS_TACStream& s, std::uint8_t kind, const std::string& name,
                const std::string& directory, bool recursive, const std::string& mask,
                double interval, int versions, int children) {
  // Writes one node of the older layout: kind, name, directory, recursion flag and mask, then
  // zeroed fields, the interval, and the version records and child count; the fields after the
  // interval and the extra pair for subversion 3 and above are written as zeros and false.
  s.WriteByte(kind);
  s.WriteString(name);
  s.WriteString(directory);
  s.WriteBoolean(recursive);
  s.WriteString(mask);
  s.WriteByte(0);
  s.WriteDouble(interval);
  s.WriteDouble(0);
  for (int i = 0; i < 3; ++i)
    s.WriteBoolean(false);
  // SubVersion was set by Header before any node was written, so each node follows the layout of
  // that header.
  if (s.SubVersion >= 3) {
    s.WriteInteger(0);
    s.WriteBoolean(false);
  }
  s.WriteInteger(versions);
  for (int i = 0; i < versions; ++i) {
    s.WriteByte(i == 1 ? 1 : 0);  // the second record is deleted
    // Record i stores size 100+i, stored size 50+i and number 7+i; for example, with three
    // records, i=1 is deleted and i=2 remains as number 9 with size 102.
    s.WriteInteger(100 + i);
    s.WriteInteger(50 + i);
    s.WriteDouble(45000 + i);
    s.WriteDouble(45001 + i);
    s.WriteInteger(7 + i);
    s.WriteString("hash");
    s.WriteBoolean(false);
  }
  s.WriteInteger(children);
}

class LegacyIndexTest : public IndexTest, public ::testing::WithParamInterface<int> {};

TEST_P(LegacyIndexTest, ConvertsNodesIntoRulesAndVersions) {
  const int subVersion = GetParam();
  tWorker& worker = Worker();
  ACS_TACMemoryStream plain;
  // Version 2 selects the older layout, and the reader converts it instead of rejecting it as
  // unsupported.
  Header(plain, 2, subVersion);
  // Only subversion 4 and above carry the four figures before the nodes; for earlier ones the
  // reader supplies 500, 100, 1000 and 200.
  if (subVersion >= 4)
    for (int figure : {11, 12, 13, 14})
      plain.WriteInteger(figure);
  // The nodes are written in pre-order and each child count says how many of the following nodes
  // belong to it: the root has two groups, the first group has two entries and the second group
  // has one.
  LegacyNode(plain, 0, "Wurzel", "", false, "", 0, 0, 2);
  LegacyNode(plain, 1, "Wöchentlich", "", false, "", 7, 0, 2);  // chooses set 3
  LegacyNode(plain, 2, "Daten", "/home/anna", true, "*.doc", 0, 0, 0);
  // A kind-3 node becomes a rule for one file path, and its version records go to that file.
  LegacyNode(plain, 3, "brief.txt", "/home/anna/", false, "", 0, 3, 0);
  LegacyNode(plain, 1, "Einmal", "", false, "", 365, 0, 1);  // chooses set 6
  LegacyNode(plain, 2, "Fotos", "/home/anna", false, "*.jpg", 0, 0, 0);
  plain.WriteInteger(99);  // the last object number
  WritePlain(plain, keyCheck_);

  ASSERT_EQ(worker.ReadIndex(kIndexFileName), kIndexLoaded);
  if (subVersion >= 4) {
    EXPECT_EQ(worker.QuotaFreeKb, 11);
    EXPECT_EQ(worker.FilesFree, 12);
    EXPECT_EQ(worker.QuotaTotalKb, 13);
    EXPECT_EQ(worker.FilesTotal, 14);
  } else {
    EXPECT_EQ(worker.QuotaFreeKb, 500);
    EXPECT_EQ(worker.FilesFree, 100);
    EXPECT_EQ(worker.QuotaTotalKb, 1000);
    EXPECT_EQ(worker.FilesTotal, 200);
  }
  EXPECT_EQ(Roots().versions->LastNumber, 99);
  const tRegelMenge& weekly = Roots().rules->Menge(3);
  ASSERT_EQ(weekly.Count(), 2);
  EXPECT_EQ(weekly.Rule(0)->GetAsText(), "/home/anna/Daten/*/*.doc");
  // The rule's name is generated from the mask's extension and the directory, with a note that the
  // rule is recursive.
  EXPECT_EQ(weekly.Rule(0)->GetName(),
            "Alle DOC-Dateien aus dem Verzeichnis /home/anna/Daten (und den "
            "Unterverzeichnissen hiervon)");
  EXPECT_EQ(weekly.Rule(1)->GetAsText(), "/home/anna/brief.txt");
  ASSERT_EQ(Roots().rules->Menge(6).Count(), 1);
  EXPECT_EQ(Roots().rules->Menge(6).Rule(0)->GetAsText(), "/home/anna/Fotos/*.jpg");
  // Versions: the deleted record is skipped, the others have kind 0.
  const tVerFile& brief = Roots().versions->FindOrCreateFile("/home/anna/brief.txt");
  ASSERT_EQ(brief.Count(), 2);
  EXPECT_EQ(brief.Version(0)->Number, 7);
  EXPECT_EQ(brief.Version(1)->Number, 9);
  EXPECT_EQ(brief.Version(1)->Size, 102);
  // Converted versions always get kind 0, because the older records store no kind.
  EXPECT_EQ(brief.Version(0)->Kind, 0);
}

// Subversion 2 has neither the extra node fields nor the figures, 3 adds the node fields, and 4
// adds the figures as well.
INSTANTIATE_TEST_SUITE_P(SubVersions, LegacyIndexTest, ::testing::Values(2, 3, 4));

TEST_F(IndexTest, AnUnchangedIndexIsNotWrittenAgain) {
  tWorker& worker = Worker();
  Roots().versions->FindOrCreateFile("/home/a.txt").CreateVersion(1, 2, "H==");
  ASSERT_TRUE(worker.WriteIndex());
  struct stat before {};
  ASSERT_EQ(stat(IndexPath().c_str(), &before), 0);
  ASSERT_TRUE(worker.WriteIndex());  // the same bytes: the file stays as it is
  struct stat same {};
  ASSERT_EQ(stat(IndexPath().c_str(), &same), 0);
  // The same inode shows the file was left in place and not replaced.
  EXPECT_EQ(same.st_ino, before.st_ino);
  Roots().versions->LastNumber = 7;  // a change: a new file takes its place
  ASSERT_TRUE(worker.WriteIndex());
  struct stat changed {};
  ASSERT_EQ(stat(IndexPath().c_str(), &changed), 0);
  // A changed tree replaces the file with a new one, which gets a new inode.
  EXPECT_NE(changed.st_ino, before.st_ino);
  // Another program put other bytes there: the same tree is written again over them.
  const std::string written = test::ReadWholeFile(IndexPath());
  std::ofstream(IndexPath(), std::ios::binary | std::ios::trunc) << "fremde Bytes";
  ASSERT_TRUE(worker.WriteIndex());
  EXPECT_TRUE(test::ReadWholeFile(IndexPath()) == written);
}

TEST_F(IndexTest, InterruptedWriteLeavesThePreviousIndex) {
  tWorker& worker = Worker();
  FillModel(worker);
  ASSERT_TRUE(worker.WriteIndex());
  const std::string before = test::ReadWholeFile(IndexPath());

  Roots().versions->FindOrCreateFile("/home/neu.txt").CreateVersion(42, 2, "z");
  // Forking keeps the SIGKILL in the child, so the test process can inspect the file afterwards.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The writer dies between writing the new index and putting it in place.
    WriteIndexFile(IndexPath(), keyCheck_, *Roots().versions, *Roots().rules, {},
                   [](const std::string&) { raise(SIGKILL); });
    // _exit skips the gtest teardown and the static destructors in the child in case the hook ever
    // returns.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // Death by a signal shows that the hook really ran before the file was put in place.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(test::ReadWholeFile(IndexPath()), before);
  Roots().CreateFresh();
  EXPECT_EQ(worker.ReadIndex(kIndexFileName), kIndexLoaded);
  // The version added before the fork was never stored, so the reloaded tree has no entry for it.
  EXPECT_EQ(Roots().versions->FindOrCreateFile("/home/neu.txt").Count(), 0);
  // The next write succeeds all the same.
  EXPECT_TRUE(worker.WriteIndex());
}

TEST_F(IndexTest, UploadAndDownloadTheServerCopy) {
  tWorker& worker = Worker();
  FillModel(worker);
  ASSERT_TRUE(worker.WriteIndex());
  worker.IndexFileChanged = true;
  // A successful upload clears IndexFileChanged, so an unchanged index is not sent again.
  EXPECT_EQ(worker.UploadIndex(), crOk);
  EXPECT_FALSE(worker.IndexFileChanged);
  EXPECT_EQ(test::ReadWholeFile(Tree().Path("server/backup/index.swf")),
            test::ReadWholeFile(IndexPath()));
  // The upload names the server path with a backslash and a log description, while the download
  // below uses a forward slash and an empty third field.
  EXPECT_EQ(Server().CallsStartingWith("Upload|"),
            (std::vector<std::string>{"Upload|backup\\index.swf|Indexdatei hochladen"}));
  // The upload leaves no temporary files behind.
  EXPECT_TRUE(TempFiles().empty());

  const std::string local = Tree().Path("geholt.fdx");
  EXPECT_EQ(worker.DownloadIndex(local), crOk);
  EXPECT_EQ(test::ReadWholeFile(local), test::ReadWholeFile(IndexPath()));
  EXPECT_EQ(Server().CallsStartingWith("Download|"),
            (std::vector<std::string>{"Download|backup/index.swf|"}));

  // A failed upload keeps the flag; a failed download leaves no local file.
  worker.IndexFileChanged = true;
  // A failure is set on the server for a later upload call, and its text appears in the log line
  // checked at the end.
  Server().uploadFailures.push_back({.atCall = 2, .text = "kaputt"});
  EXPECT_EQ(worker.UploadIndex(), crServerError);
  EXPECT_TRUE(worker.IndexFileChanged);
  Server().missingDownloads.insert("backup/index.swf");
  EXPECT_EQ(worker.DownloadIndex(local), crNotFound);
  // A download that fails must not leave an empty or partial file at the target path.
  EXPECT_FALSE(PathExists(local));
  const auto lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Indexdatei hochladen: ok"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Indexdatei hochladen: error - kaputt"),
            lines.end());
}

}  // namespace
}  // namespace qb
