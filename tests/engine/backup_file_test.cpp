// Storing one file as a new version, over a connection to a local "server" folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "engine/key_chain.h"
#include "engine/payload_codec.h"
#include "engine/worker.h"
#include "model/regel_menge.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::RandomBytes;
using test::WorkerFixture;

// Each value arranges one fault before BackupFile runs in the parameterized test below; None keeps
// the defaults that the test sets.
enum class Setup {
  None,
  StopCompress,
  StopAfterUpload,
  StopUpload,
  NoSpace,
  NoFilesLeft,
  Unreadable,
  UploadFails,
  TooLarge
};

// One table row: result is what BackupFile must return, and an empty status stands for the text of
// the injected upload failure, which the check of status picks for UploadFails.
struct BackupCase {
  std::string name;
  Setup setup;
  size_t size;  // bytes of the file (random, so that compression keeps them)
  std::uint8_t result;
  std::string status;  // "" for the connection's error text
};

class BackupFileTest : public WorkerFixture, public ::testing::WithParamInterface<BackupCase> {};

// Each case starts from 100000 KB and 100 files free and a last version number of 16, so whatever
// the outcome the file is named FileID=17 and its object would be kt17.swf.
TEST_P(BackupFileTest, StoresOrEndsWithTheStepsResult) {
  const BackupCase& c = GetParam();
  tWorker& worker = Worker();
  worker.QuotaFreeKb = 100000;
  worker.FilesFree = 100;
  Roots().versions->LastNumber = 16;
  const std::string content = RandomBytes(c.size, 5);
  std::string path = Tree().WriteFile("home/daten.bin", content);
  tRegel& rule = RuleFor(path, 3);

  switch (c.setup) {
    case Setup::StopCompress:
      // Stops at the first progress report, which for 40000 bytes comes while compressing; a
      // single piece of 16384 bytes gives no such report (see the second test).
      Host().stopAtProgressCall = 1;
      break;
    case Setup::StopAfterUpload:
      // Two reports while the object of 40 KB is made, then the one after the upload.
      Host().stopAtProgressCall = 3;
      break;
    case Setup::StopUpload:
      // Returning false from the piece callback refuses the first uploaded piece, which the worker
      // reports as a user abort while uploading.
      Server().onPiece = [](const std::string&, const std::string&, std::int64_t, std::int64_t) {
        return false;
      };
      break;
    case Setup::NoSpace:
      // With no KB free even a one-byte file is refused, because it is counted as at least 1 KB.
      worker.QuotaFreeKb = 0;
      break;
    case Setup::NoFilesLeft:
      worker.FilesFree = 0;
      break;
    case Setup::Unreadable:
      // Points the job at a file that was never written, so opening it fails; the written
      // daten.bin is left unused.
      path = Tree().Path("home/gibt-es-nicht.bin");
      break;
    case Setup::UploadFails:
      Server().uploadFailures.push_back({.atCall = 1, .text = "Verbindung verloren"});
      break;
    case Setup::TooLarge:
      // A sparse 3 GB file: its size exceeds what the version's 32-bit Size can hold, while the
      // job still claims 10 bytes.
      ASSERT_EQ(truncate(path.c_str(), 3LL * 1024 * 1024 * 1024), 0);  // sparse
      break;
    case Setup::None:
      break;
  }
  // Made after the switch, so that the Unreadable case gets an entry for its changed path.
  tVerFile& entry = Roots().versions->FindOrCreateFile(path);
  tFileJob job(path, &entry, static_cast<std::int64_t>(c.size), &rule);
  // The step counter starts at 4: every outcome but out-of-space must add exactly one step,
  // because the space check refuses the file before the step counts.
  worker.Connection().SetStepsDone(4);
  std::string status;
  EXPECT_EQ(worker.BackupFile(job, status), c.result);
  EXPECT_EQ(status,
            c.status.empty() && c.setup == Setup::UploadFails ? "Verbindung verloren" : c.status);
  // Every path, stored, stopped or failed, must remove its temporary file.
  EXPECT_TRUE(TempFiles().empty()) << "a ~KT file was left behind";
  EXPECT_EQ(worker.Connection().GetStepsDone(), c.result == kBackupOutOfSpace ? 4 : 5);
  const auto lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "Sichere " + path + " wg. Regel \"" + rule.GetName() +
                              "\" FileID=17 Status: " + status);

  const std::string object = Tree().Path("server/backup/kt17.swf");
  // A failed file adds no version and leaves LastNumber at 16, so the next stored file takes
  // number 17 again.
  if (c.result != kBackupStored) {
    EXPECT_EQ(entry.Count(), 0);
    EXPECT_EQ(Roots().versions->LastNumber, 16);
    // An object left by a failed or stopped upload is an orphan for the reorganisation.
    if (c.setup != Setup::UploadFails && c.setup != Setup::StopUpload &&
        c.setup != Setup::StopAfterUpload) {
      EXPECT_FALSE(PathExists(object));
    }
    return;
  }
  ASSERT_EQ(entry.Count(), 1);
  const tVerVersion& v = *entry.Version(0);
  EXPECT_EQ(v.Number, 17);
  EXPECT_EQ(v.Kind, 3);
  EXPECT_EQ(v.Size, static_cast<std::int32_t>(c.size));
  EXPECT_EQ(v.StoredSize, FileSizeOf(object));
  EXPECT_EQ(v.FileTime, FileDateOf(path));
  EXPECT_FALSE(v.Missing);
  EXPECT_EQ(v.Hash, Md5Base64OfFile(path).value());
  EXPECT_EQ(Roots().versions->LastNumber, 17);
  EXPECT_EQ(worker.FilesFree, 99);
  EXPECT_EQ(worker.QuotaFreeKb, 100000 - tWorker::SizeInKb(v.StoredSize));
  // The object is the file, compressed and encrypted.
  const std::string restored = Tree().Path("zurueck.bin");
  // Decrypting and decompressing with the test's key check must give back the file's exact bytes.
  ASSERT_TRUE(RestoreObject(keyCheck_, object, restored).Ok());
  EXPECT_EQ(test::ReadWholeFile(restored), content);
}

// 40000 random bytes take several pieces, 16384 exactly one, and 0 checks that an empty file still
// gets a version.
INSTANTIATE_TEST_SUITE_P(
    Table, BackupFileTest,
    ::testing::Values(
        BackupCase{"Stored", Setup::None, 40000, kBackupStored, "ok"},
        BackupCase{"EmptyFile", Setup::None, 0, kBackupStored, "ok"},
        BackupCase{"ExactlyOnePiece", Setup::None, 16384, kBackupStored, "ok"},
        BackupCase{"StopWhileCompressing", Setup::StopCompress, 40000, kBackupStopped,
                   "Userabbruch beim Komprimieren"},
        BackupCase{"StopAfterTheUpload", Setup::StopAfterUpload, 40000, kBackupStopped,
                   "Userabbruch beim Hochladen"},
        BackupCase{"StopWhileUploading", Setup::StopUpload, 40000, kBackupStopped,
                   "Userabbruch beim Hochladen"},
        BackupCase{"OneByteNeedsOneKb", Setup::NoSpace, 1, kBackupOutOfSpace, "Out of Space"},
        BackupCase{"NoFilesLeft", Setup::NoFilesLeft, 1, kBackupOutOfSpace, "Out of Space"},
        BackupCase{"Unreadable", Setup::Unreadable, 10, kBackupFileProblem,
                   "Die Datei kann im Augenblick nicht geöffnet werden"},
        BackupCase{"UploadFails", Setup::UploadFails, 10, kBackupTechnical, ""},
        BackupCase{"TooLargeForTheIndex", Setup::TooLarge, 10, kBackupFileProblem,
                   "Die Datei ist zu groß für die Sicherung (mehr als 2 GB)"}),
    [](const auto& param) { return param.param.name; });

// With LastNumber at its start the two files become kt1 and kt2; equal contents must give
// byte-identical objects.
TEST_F(BackupFileTest, ProgressOnePieceNoReportTwoIdenticalFilesIdenticalObjects) {
  tWorker& worker = Worker();
  const std::string content = RandomBytes(16384, 9);
  const std::string a = Tree().WriteFile("home/a.bin", content);
  const std::string b = Tree().WriteFile("home/b.bin", content);
  tRegel& rule = RuleFor(Tree().Path("home") + "/*.*", 2);
  std::string status;
  tFileJob jobA(a, &Roots().versions->FindOrCreateFile(a), 16384, &rule);
  tFileJob jobB(b, &Roots().versions->FindOrCreateFile(b), 16384, &rule);
  ASSERT_EQ(worker.BackupFile(jobA, status), kBackupStored);
  ASSERT_EQ(worker.BackupFile(jobB, status), kBackupStored);
  // 16384 bytes pass in one piece without a report while compressing.
  EXPECT_TRUE(Host().CallsStartingWith("ProgressBoth|Komprimiere Datei").empty());
  EXPECT_EQ(test::ReadWholeFile(Tree().Path("server/backup/kt1.swf")),
            test::ReadWholeFile(Tree().Path("server/backup/kt2.swf")));
}

// A file that changes while it is read for storing: the version would name bytes its
// object does not hold. Each change happens in the read loop, after the first piece.
enum class Change { None, Append, Truncate, RewriteInPlace, AfterTheLastPiece };

struct ChangeCase {
  std::string name;
  Change change;
};

class ChangedWhileReadTest : public WorkerFixture,
                             public ::testing::WithParamInterface<ChangeCase> {};

// A change found while reading must end the attempt with no version and no object, and a later
// attempt on the same job must store what the file holds then.
TEST_P(ChangedWhileReadTest, StaysQueuedAndIsStoredOnceItRests) {
  const ChangeCase& c = GetParam();
  tWorker& worker = Worker();
  worker.QuotaFreeKb = 100000;
  worker.FilesFree = 100;
  const std::string before = RandomBytes(40000, 21);
  const std::string path = Tree().WriteFile("home/offen.bin", before);
  // An old file time, so that a rewrite in place always changes it.
  const timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  tRegel& rule = RuleFor(path, 2);
  const std::string after = RandomBytes(40000, 22);

  bool changed = false;
  // Called after each piece with the bytes read so far; for 40000 bytes in pieces of 16384 that is
  // 16384, 32768 and 40000, so most changes act at 16384 and AfterTheLastPiece acts only at 40000.
  worker.ReadHook = [&](const std::string& read, std::int64_t done) {
    ASSERT_EQ(read, path);
    const bool last = done == static_cast<std::int64_t>(before.size());
    if (changed || c.change == Change::None || (c.change == Change::AfterTheLastPiece) != last)
      return;
    // One change only, so the second BackupFile below reads the file at rest.
    changed = true;  // one change only
    if (c.change == Change::Append) {
      // Four bytes more: the file now holds 40004 bytes while the job names 40000.
      std::ofstream(path, std::ios::binary | std::ios::app) << "mehr";
    } else if (c.change == Change::Truncate) {
      ASSERT_EQ(truncate(path.c_str(), 20000), 0);
    } else {
      // Saved in place: same size, other bytes, a new file time.
      std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
      out.write(after.data(), static_cast<std::streamsize>(after.size()));
    }
  };
  tVerFile& entry = Roots().versions->FindOrCreateFile(path);
  tFileJob job(path, &entry, static_cast<std::int64_t>(before.size()), &rule);
  std::string status;
  const std::uint8_t result = worker.BackupFile(job, status);
  EXPECT_TRUE(TempFiles().empty());

  if (c.change == Change::None) {
    ASSERT_EQ(result, kBackupStored);
    ASSERT_EQ(entry.Count(), 1);
    EXPECT_EQ(entry.Version(0)->Hash, Md5Base64OfFile(path).value());
    EXPECT_EQ(entry.Version(0)->FileTime, FileDateOf(path));
    return;
  }
  EXPECT_EQ(result, kBackupFileProblem);
  EXPECT_EQ(status, "Die Datei wurde während der Sicherung verändert und wird später gesichert");
  EXPECT_EQ(LogLines().back(),
            "Sichere " + path + " wg. Regel \"" + rule.GetName() + "\" FileID=1 Status: " + status);
  // Unlike a failed upload, nothing reached the server here, and version number 1 stays free.
  EXPECT_EQ(entry.Count(), 0);
  EXPECT_EQ(Roots().versions->LastNumber, 0);
  EXPECT_FALSE(PathExists(Tree().Path("server/backup/kt1.swf")));

  // At rest, the file is stored with the bytes it has now, and its version names them.
  const std::string now = test::ReadWholeFile(path);
  ASSERT_EQ(worker.BackupFile(job, status), kBackupStored) << status;
  ASSERT_EQ(entry.Count(), 1);
  const tVerVersion& version = *entry.Version(0);
  EXPECT_EQ(version.Hash,
            Md5Base64(std::span(reinterpret_cast<const std::uint8_t*>(now.data()), now.size())));
  EXPECT_EQ(version.Size, static_cast<std::int32_t>(now.size()));
  EXPECT_EQ(version.FileTime, FileDateOf(path));
  const std::string restored = Tree().Path("zurueck.bin");
  // The retry takes number 1, which the failed attempt left unused.
  ASSERT_TRUE(RestoreObject(keyCheck_, Tree().Path("server/backup/kt1.swf"), restored).Ok());
  EXPECT_EQ(test::ReadWholeFile(restored), now);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChangedWhileReadTest,
    ::testing::Values(ChangeCase{"Unchanged", Change::None}, ChangeCase{"Appended", Change::Append},
                      ChangeCase{"Truncated", Change::Truncate},
                      ChangeCase{"RewrittenInPlace", Change::RewriteInPlace},
                      ChangeCase{"AppendedAfterTheLastPiece", Change::AfterTheLastPiece}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace qb
