// The account file on real files: what it holds, how it is laid out on disk, every
// message of reading and writing, and that a failed or interrupted write keeps the old file.

#include "storage/account_file.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/record_stream.h"
#include "model/record_stream_file.h"
#include "platform/file_system.h"
#include "support/fake_host.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

// Caption of every file-error box in this file; all expected box strings are built from it.
constexpr const char* kCaption = "Dateifehler";

// Builds the string FakeHost records for one message box: "MessageBox|caption|text|flags". The
// trailing 48 is compared literally, so the account file must pass exactly that flag value.
std::string Box(const std::string& text) {
  return std::string("MessageBox|") + kCaption + "|" + text + "|48";
}

// Expected when the file cannot be opened for reading. LoadFailureTest uses it both for a missing
// path and for a folder standing at the path. The text is compared byte for byte, spacing
// included.
std::string CannotOpen(const std::string& path) {
  return Box("Die Konfigurationsdatei  für den Serverzugang " + path +
             " konnte nicht geöffnet werden.");
}
// Expected for every read that fails after the file was opened: an empty file, a cut file, missing
// records, or a string length beyond the file's end.
std::string ReadFailed(const std::string& path) {
  return Box("Während des Lesens der Konfigurationsdatei für den Serverzugang " + path +
             " trat ein Fehler auf.");
}
// Expected when the save cannot create its file. Used by SaveFailureTest and by the test where the
// temporary file beside a long name cannot be made.
std::string CannotCreate(const std::string& path) {
  return Box("Die Konfigurationsdatei für den Serverzugang " + path +
             " konnte nicht erzeugt werden.");
}
// Expected when the save fails while writing, after its file was created; only WriteFailureTest
// produces it.
std::string WriteFailed(const std::string& path) {
  return Box("Während des Speicherns der Konfigurationsdatei für den Serverzugang " + path +
             " trat ein Fehler auf.");
}

// A full account with a non-ASCII user name and passive on. It is the baseline most tests write
// and compare against.
tAccountData Sample() {
  tAccountData a;
  a.keyCheck = "9E107D9D372BB6826BD81D3542A419D6";
  a.host = "https://dav.example.org/remote.php/webdav";
  a.userName = "jörg";
  a.password = "geheim";
  a.rootFolder = "/";
  a.passive = true;
  a.backupFolder = "Sicherung";
  return a;
}

// What a failed load must leave untouched: differs from Sample() in every field.
tAccountData Before() {
  tAccountData a;
  a.keyCheck = "vorher";
  a.host = "ftp.vorher.example";
  a.userName = "alt";
  a.password = "altes Passwort";
  a.rootFolder = "/alt";
  a.passive = true;
  a.backupFolder = "alte Sicherung";
  return a;
}

// Compares the seven fields the account file stores, one by one.
bool Same(const tAccountData& a, const tAccountData& b) {
  return a.keyCheck == b.keyCheck && a.host == b.host && a.userName == b.userName &&
         a.password == b.password && a.rootFolder == b.rootFolder && a.passive == b.passive &&
         a.backupFolder == b.backupFolder;
}

// Writes an account file by hand with the header fields and records given.
struct Layout {
  // The defaults describe the current format: file type 31, version 101, sub-version 1, scrambled,
  // with both trailing records. These are the same header values
  // FileHasTheHeaderKeyBlockAndScrambledRecords reads from a saved file.
  std::int32_t fileType = 31;
  std::int32_t version = 101;
  std::int32_t subVersion = 1;
  bool scrambled = true;
  // Clearing these drops the trailing records. With an older version this imitates an old file
  // (OldFileTest). With the default version it makes a current file that lacks records
  // (RecordsMissing).
  bool withPassive = true;
  bool withBackupFolder = true;
};

// Writes the header, then the records in a fixed order: keyCheck, host, userName, password,
// rootFolder, then optionally passive and the backup folder. It returns `path` so a test can use
// the call inline.
std::string WriteByHand(const std::string& path, const Layout& layout, const tAccountData& a) {
  ACS_TACFileStream out(path, kFileCreate);
  out.FileType = layout.fileType;
  out.Version = layout.version;
  out.SubVersion = layout.subVersion;
  out.Scrambled = layout.scrambled;
  // The four header fields must be set before WriteHeader, which writes them out.
  out.WriteHeader();
  out.WriteString(a.keyCheck);
  out.WriteString(a.host);
  out.WriteString(a.userName);
  out.WriteString(a.password);
  out.WriteString(a.rootFolder);
  // The boolean comes before the backup folder, the same order as the plain layout built in
  // FileHasTheHeaderKeyBlockAndScrambledRecords.
  if (layout.withPassive) out.WriteBoolean(a.passive);
  if (layout.withBackupFolder) out.WriteString(a.backupFolder);
  return path;
}

// Returns the permission bits only; 07777 keeps the set-id, sticky and rwx bits and drops the file
// type. A failed stat gives 0, so a missing file never matches 0600.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// The names in a folder that contain `part`.
std::vector<std::string> NamesContaining(const std::string& folder, const std::string& part) {
  std::vector<std::string> names;
  // Used with ".tmp-" to find temporary files a save left beside its target.
  for (const tDirEntry& entry : ListFolder(folder))
    if (entry.name.find(part) != std::string::npos) names.push_back(entry.name);
  return names;
}

// Waits for a forked child; its exit code, or 128 + signal number.
int WaitFor(pid_t pid) {
  int status = 0;
  // Calls waitpid again after each failure, so a wait interrupted by a signal does not lose the
  // child's status.
  while (waitpid(pid, &status, 0) < 0) {
  }
  // For example, a child ended by SIGKILL (9) gives 137, the value
  // WriterKilledBeforeTheReplacementLeavesTheOldFile expects. Signal codes are always above 128,
  // so they cannot be confused with kCannotArrange.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each test gets a fresh temporary tree and fake host. TearDown resets the before-rename hook to
// null, so a hook installed by one test cannot reach the next.
class AccountFileTest : public ::testing::Test {
 protected:
  void TearDown() override { SetAccountFileBeforeRenameHook(nullptr); }
  test::TempTree tree;
  test::FakeHost host;
  // This initializer uses `tree`, which works only because `tree` is declared, and therefore
  // constructed, before `path`.
  std::string path = tree.Path("quillbank.ftd");
};

// ---- round trip and layout ----

TEST_F(AccountFileTest, RoundTripKeepsEveryFieldWithUtf8Text) {
  // The texts hold multi-byte UTF-8, up to a four-byte emoji, to show that strings are stored as
  // bytes and come back unchanged.
  tAccountData written;
  written.keyCheck = "0CC175B9C0F1B6A831C399E269772661";  // always 32 hexadecimal digits
  written.host = "https://dav.bücher.example/webdav/Übersicht";
  written.userName = "Jürgen Weiß";
  written.password = "pässwörd 密码 🙂";
  written.rootFolder = "/Öffentlich/Ordner mit Leerzeichen";
  written.passive = true;
  written.backupFolder = "Sicherung – Küche";
  ASSERT_TRUE(SaveAccountFile(path, written, &host));

  tAccountData read;
  ASSERT_TRUE(LoadAccountFile(path, read, &host));
  EXPECT_TRUE(Same(read, written));
  // A successful save and load show no message box at all.
  EXPECT_TRUE(host.calls.empty());

  // An empty text and passive off come back as they were too, over a full account.
  written = tAccountData{};
  // 300 is more than the 255 a one-byte length can hold, so this record cannot use the short form
  // seen in the layout test.
  written.rootFolder = std::string(300, 'r');  // a long string record
  ASSERT_TRUE(SaveAccountFile(path, written, &host));
  // Pre-filling with Before() proves the load overwrites every field: empty strings replace texts,
  // and passive is turned off, rather than old values being kept.
  read = Before();
  ASSERT_TRUE(LoadAccountFile(path, read, &host));
  EXPECT_TRUE(Same(read, written));
}

TEST_F(AccountFileTest, FileHasTheHeaderKeyBlockAndScrambledRecords) {
  const tAccountData a = Sample();
  ASSERT_TRUE(SaveAccountFile(path, a, &host));
  const std::string file = test::ReadWholeFile(path);
  auto byte = [&file](std::size_t i) { return static_cast<std::uint8_t>(file[i]); };
  // Reads a little-endian 32-bit integer; for example, bytes 65 00 00 00 give 101. The top byte is
  // widened to uint32_t first, so shifting it by 24 cannot overflow a signed int.
  auto integer = [&byte](std::size_t at) {
    return static_cast<std::int32_t>(byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16 |
                                     static_cast<std::uint32_t>(byte(at + 3)) << 24);
  };

  // The records as they would be stored without scrambling.
  std::string plain;
  // Each string record is the marker 0xFA, a one-byte length and the bytes. The host of Sample()
  // is 41 bytes, so its record is 0xFA, 0x29 and the 41 bytes. "jörg" counts 5, because size()
  // counts bytes. Every Sample() text is under 256 bytes, so one length byte suffices.
  for (const std::string* text : {&a.keyCheck, &a.host, &a.userName, &a.password, &a.rootFolder}) {
    plain += '\xFA';
    plain += static_cast<char>(text->size());
    plain += *text;
  }
  // The passive record is a single byte, 1 here, with no marker before it.
  plain += '\x01';  // passive
  plain += '\xFA';
  plain += static_cast<char>(a.backupFolder.size());
  plain += a.backupFolder;

  // 21 header bytes (8 of magic, three 4-byte integers at offsets 8, 12 and 16, and one flag byte
  // at 20), then the key block, then the records; the file holds nothing else.
  ASSERT_EQ(file.size(), 21 + ACS_TACStream::kKeyBlockSize + plain.size());
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(byte(i), ACS_TACStream::kMagic[i]) << i;
  EXPECT_EQ(integer(8), 31);
  EXPECT_EQ(integer(12), 101);
  EXPECT_EQ(integer(16), 1);
  EXPECT_EQ(byte(20), 1);  // scrambled

  // The key sits in the key block; every record byte is the plain byte under the running key.
  std::uint8_t block[ACS_TACStream::kKeyBlockSize];
  // The key block starts right after the 21-byte header.
  for (std::size_t i = 0; i < sizeof block; ++i)
    block[i] = byte(21 + i);
  // The first key comes from the block. Each record byte is XORed with the current key, and
  // NextKey then advances it, so record byte i is decoded only after i steps from the start.
  std::uint8_t key = ACS_TACStream::KeyFromBlock(block);
  const std::size_t start = 21 + ACS_TACStream::kKeyBlockSize;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    // ASSERT stops at the first wrong byte, so one bad key does not flood the output with every
    // later byte.
    ASSERT_EQ(byte(start + i) ^ key, static_cast<std::uint8_t>(plain[i])) << "record byte " << i;
    key = ACS_TACStream::NextKey(key);
  }
  // rootFolder is left out: its one-character text "/" could turn up in the scrambled bytes by
  // chance.
  for (const std::string& text : {a.keyCheck, a.host, a.userName, a.password, a.backupFolder})
    EXPECT_EQ(file.find(text), std::string::npos) << text << " stored in the clear";
}

TEST_F(AccountFileTest, WrittenFileIsForTheOwnerOnly) {
  // An existing file with the wider mode 0644 shows that the save does not keep the old file's
  // mode.
  tree.WriteFile("quillbank.ftd", "old");
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(SaveAccountFile(path, Sample(), &host));
  EXPECT_EQ(ModeOf(path), 0600u);
  // A successful save leaves no temporary file in the folder.
  EXPECT_TRUE(NamesContaining(tree.Root(), ".tmp-").empty());
}

// ---- the records older files hold ----

struct OldFileCase {
  const char* name;
  std::int32_t version;
  std::int32_t subVersion;
  bool withPassive;
  bool withBackupFolder;
};

// Runs ReadsTheRecordsOfItsVersion once for each row of the OldFileCase table.
class OldFileTest : public AccountFileTest, public ::testing::WithParamInterface<OldFileCase> {};

TEST_P(OldFileTest, ReadsTheRecordsOfItsVersion) {
  const OldFileCase& c = GetParam();
  Layout layout;
  layout.version = c.version;
  layout.subVersion = c.subVersion;
  layout.withPassive = c.withPassive;
  layout.withBackupFolder = c.withBackupFolder;
  // Writes Sample() with only the records the case's version holds.
  WriteByHand(path, layout, Sample());

  // Pre-filling with Before() shows which fields a file without a record leaves alone.
  tAccountData read = Before();
  ASSERT_TRUE(LoadAccountFile(path, read, &host));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(read.keyCheck, Sample().keyCheck);
  EXPECT_EQ(read.rootFolder, Sample().rootFolder);
  // Without the record passive is off, whatever it was; the backup folder stays as it was.
  EXPECT_EQ(read.passive, c.withPassive && Sample().passive);
  // For V100Sub0 the expected passive is false, even though both Before() and Sample() have it on.
  // The backup folder expected there is Before()'s.
  EXPECT_EQ(read.backupFolder, c.withBackupFolder ? Sample().backupFolder : Before().backupFolder);
}

// Version 100 sub 0 has neither trailing record, 100 sub 1 adds passive, and both 101 rows have
// both. The last argument names each instance after its `name`.
INSTANTIATE_TEST_SUITE_P(Table, OldFileTest,
                         ::testing::Values(OldFileCase{"V100Sub0", 100, 0, false, false},
                                           OldFileCase{"V100Sub1", 100, 1, true, false},
                                           OldFileCase{"V101Sub0", 101, 0, true, true},
                                           OldFileCase{"V101Sub1", 101, 1, true, true}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- messages of reading ----

struct LoadFailureCase {
  const char* name;
  // Prepares what lies at `path` in the tree.
  std::function<void(test::TempTree& tree, const std::string& path)> prepare;
  // The one message box expected, from the path.
  std::function<std::string(const std::string& path)> message;
};

// Takes the version in the form the user sees. 102 shows as "1.02" and 215 as "2.15": hundreds
// before the point, two digits after.
std::string UnsupportedVersion(const std::string& version) {
  return Box(
      "Die Konfigurationsdatei für den Serverzugang trägt die nicht unterstützte "
      "Versionskennung " +
      version + ".");
}

class LoadFailureTest : public AccountFileTest,
                        public ::testing::WithParamInterface<LoadFailureCase> {};

// Each case must fail with exactly one box and leave the account untouched. The second call,
// without a host, must fail the same way.
TEST_P(LoadFailureTest, ShowsItsMessageAndKeepsTheAccount) {
  GetParam().prepare(tree, path);
  tAccountData account = Before();
  EXPECT_FALSE(LoadAccountFile(path, account, &host));
  EXPECT_EQ(host.calls, std::vector<std::string>{GetParam().message(path)});
  EXPECT_TRUE(Same(account, Before()));

  // Without a host the answer is the same, and nobody is told.
  EXPECT_FALSE(LoadAccountFile(path, account, nullptr));
  EXPECT_TRUE(Same(account, Before()));
}

// Applies one change to a default Layout, so each case states only the field it alters. It takes a
// plain function pointer, so only capture-free lambdas can be passed.
Layout With(void (*change)(Layout&)) {
  Layout layout;
  change(layout);
  return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadFailureTest,
    ::testing::Values(
        LoadFailureCase{"Missing", [](test::TempTree&, const std::string&) {}, CannotOpen},
        LoadFailureCase{
            "Folder",
            [](test::TempTree& tree, const std::string&) { tree.MakeFolder("quillbank.ftd"); },
            CannotOpen},
        LoadFailureCase{
            "FileType30",
            [](test::TempTree&, const std::string& path) {
              // A wrong file type gives a message without the path, unlike the open and read
              // messages.
              WriteByHand(path, With([](Layout& l) { l.fileType = 30; }), Sample());
            },
            [](const std::string&) { return Box("Die Datei ist keine FTP-Konfigurationsdatei"); }},
        LoadFailureCase{
            "NoHeaderMagic",
            [](test::TempTree& tree, const std::string&) {
              // A text file without the header magic gets the same message as a wrong file type.
              tree.WriteFile("quillbank.ftd", "host=ftp.example.org\nuser=x\n");
            },
            [](const std::string&) { return Box("Die Datei ist keine FTP-Konfigurationsdatei"); }},
        LoadFailureCase{"Version102",
                        [](test::TempTree&, const std::string& path) {
                          WriteByHand(path, With([](Layout& l) { l.version = 102; }), Sample());
                        },
                        [](const std::string&) { return UnsupportedVersion("1.02"); }},
        LoadFailureCase{"Version215",
                        [](test::TempTree&, const std::string& path) {
                          WriteByHand(path, With([](Layout& l) { l.version = 215; }), Sample());
                        },
                        [](const std::string&) { return UnsupportedVersion("2.15"); }},
        LoadFailureCase{"NotScrambled",
                        [](test::TempTree&, const std::string& path) {
                          // Version 101 is supported, yet an unscrambled file is refused with the
                          // version message, showing "1.01".
                          WriteByHand(path, With([](Layout& l) { l.scrambled = false; }), Sample());
                        },
                        [](const std::string&) { return UnsupportedVersion("1.01"); }},
        LoadFailureCase{
            "Empty",
            [](test::TempTree& tree, const std::string&) { tree.WriteFile("quillbank.ftd", ""); },
            ReadFailed},
        LoadFailureCase{"RecordsMissing",  // a version 101 file written without its last two
                        [](test::TempTree&, const std::string& path) {
                          // Unlike the version 100 rows of OldFileTest, a version 101 file without
                          // these records is a read error, so the records required depend on the
                          // version.
                          WriteByHand(path, With([](Layout& l) {
                                        l.withPassive = false;
                                        l.withBackupFolder = false;
                                      }),
                                      Sample());
                        },
                        ReadFailed},
        LoadFailureCase{"StringLongerThanTheFile",
                        [](test::TempTree&, const std::string& path) {
                          // A valid header followed by a long-string record whose length,
                          // 0x7FFFFFFF (the largest int32), lies far beyond the file's end. Only a
                          // short string follows it.
                          ACS_TACFileStream out(path, kFileCreate);
                          out.FileType = 31;
                          out.Version = 101;
                          out.SubVersion = 1;
                          out.Scrambled = true;
                          out.WriteHeader();
                          out.WriteByte(ACS_TACStream::kLongStringPrefix);
                          out.WriteInteger(0x7FFFFFFF);
                          out.WriteString("abc");
                        },
                        ReadFailed}),
    [](const auto& test) { return std::string(test.param.name); });

// Every prefix from 0 bytes up to one byte short of the whole is tried. Each cut lands in the
// magic, the header integers, the key block or some record, and each must give exactly the read
// error, never the wrong-type message.
TEST_F(AccountFileTest, FileCutAtAnyLengthIsAReadError) {
  ASSERT_TRUE(SaveAccountFile(path, Sample(), &host));
  const std::string whole = test::ReadWholeFile(path);
  for (std::size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    tree.WriteFile("quillbank.ftd", whole.substr(0, length));
    // A fresh host for each length, so `calls` holds only this load's box.
    test::FakeHost cutHost;
    tAccountData account = Before();
    EXPECT_FALSE(LoadAccountFile(path, account, &cutHost));
    EXPECT_EQ(cutHost.calls, std::vector<std::string>{ReadFailed(path)});
    EXPECT_TRUE(Same(account, Before()));
  }
}

// ---- messages of writing ----

struct SaveFailureCase {
  const char* name;
  // Builds, inside the test's tree, the path the save is aimed at.
  std::function<std::string(test::TempTree& tree)> target;  // the path written to
};

class SaveFailureTest : public AccountFileTest,
                        public ::testing::WithParamInterface<SaveFailureCase> {};

TEST_P(SaveFailureTest, FileThatCannotBeMadeIsReported) {
  const std::string target = GetParam().target(tree);
  EXPECT_FALSE(SaveAccountFile(target, Sample(), &host));
  EXPECT_EQ(host.calls, std::vector<std::string>{CannotCreate(target)});
  // Without a host the save fails just the same.
  EXPECT_FALSE(SaveAccountFile(target, Sample(), nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SaveFailureTest,
    ::testing::Values(
        SaveFailureCase{"FolderMissing",
                        [](test::TempTree& tree) { return tree.Path("fehlt/quillbank.ftd"); }},
        SaveFailureCase{"FolderIsAFile",
                        [](test::TempTree& tree) {
                          // A plain file named "datei" stands where the parent folder would have
                          // to be.
                          tree.WriteFile("datei");
                          return tree.Path("datei/quillbank.ftd");
                        }},
        SaveFailureCase{"TargetIsAFolder",
                        [](test::TempTree& tree) { return tree.MakeFolder("quillbank.ftd"); }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(AccountFileTest, FailedReplacementKeepsTheGoodFile) {
  // A name so long that the temporary file beside it cannot be made: the good file that
  // stands there must stay as it was.
  const std::string longPath = tree.Path(std::string(250, 'k') + ".ftd");
  // WriteByHand writes the file directly under its own name, so the long name can be created this
  // way.
  WriteByHand(longPath, Layout{}, Sample());
  const std::string before = test::ReadWholeFile(longPath);
  tAccountData changed = Sample();
  changed.password = "neu";
  EXPECT_FALSE(SaveAccountFile(longPath, changed, &host));
  EXPECT_EQ(host.calls, std::vector<std::string>{CannotCreate(longPath)});
  EXPECT_EQ(test::ReadWholeFile(longPath), before);
  tAccountData read;
  // The good file still loads and holds Sample().
  EXPECT_TRUE(LoadAccountFile(longPath, read, &host));
  EXPECT_TRUE(Same(read, Sample()));
}

// As the before-rename hook, it ends the writer with SIGKILL, which no handler can catch, so the
// process stops at once without any cleanup.
void KillThisProcess(const std::string&) {
  raise(SIGKILL);
}

TEST_F(AccountFileTest, WriterKilledBeforeTheReplacementLeavesTheOldFile) {
  ASSERT_TRUE(SaveAccountFile(path, Sample(), &host));
  const std::string before = test::ReadWholeFile(path);
  // The kill must hit only a child. The child has no host, because no box could reach the parent
  // anyway. _exit(0) is reached only if the hook never ran; WaitFor then returns 0 and the
  // expectation fails.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SetAccountFileBeforeRenameHook(&KillThisProcess);
    SaveAccountFile(path, Before(), nullptr);
    _exit(0);
  }
  EXPECT_EQ(WaitFor(pid), 128 + SIGKILL);
  // The file that was there before the killed save is unchanged, byte for byte.
  EXPECT_EQ(test::ReadWholeFile(path), before);
  tAccountData read;
  EXPECT_TRUE(LoadAccountFile(path, read, &host));
  EXPECT_TRUE(Same(read, Sample()));
}

// Failures in the middle of writing, made real in a child process: a full file system (a
// tiny tmpfs in a private mount namespace, which needs root) and the file size limit.
struct WriteFailureCase {
  const char* name;
  // Runs in the child with the folder to use; false when the failure cannot be made here.
  bool (*arrange)(const std::string& folder);
  // Runs in the child after the good file is written, before the failing save.
  void (*constrain)();
};

// Exit code the child uses to tell the parent that the failure cannot be set up here. It differs
// from 0 and from every 128 + signal code.
constexpr int kCannotArrange = 77;

// unshare gives the child its own mount namespace. Remounting "/" recursively as private stops the
// new mount from spreading to other namespaces. The 4 KiB tmpfs is then mounted over `folder`. Any
// failure, such as missing root rights, returns false, and the test is skipped.
bool MountTinyTmpfs(const std::string& folder) {
  if (unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // One page: the good file fills it, so the new content finds no room.
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4k") == 0;
}

// Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the process.
void LimitFileSize() {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = 40;  // the header and key block (32 bytes) and a little more
  // Only the soft limit is lowered, so the child can raise it back to rlim_max afterwards.
  setrlimit(RLIMIT_FSIZE, &limit);
}

class WriteFailureTest : public AccountFileTest,
                         public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailureTest, IsReportedAndKeepsTheGoodFile) {
  // A folder of its own, so the tmpfs can be mounted over it alone.
  const std::string folder = tree.MakeFolder("ort");
  const std::string target = folder + "/quillbank.ftd";
  // The report lies outside the mounted folder. It therefore lands on the real file system, where
  // the parent, outside the child's mount namespace, can read it.
  const std::string report = tree.Path("bericht.txt");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!GetParam().arrange(folder)) _exit(kCannotArrange);
    test::FakeHost childHost;
    // The good save runs before `constrain`. On the tmpfs, this file is what fills the one page.
    const bool goodSaved = SaveAccountFile(target, Sample(), &childHost);
    const std::string before = test::ReadWholeFile(target);
    GetParam().constrain();
    // The save that must fail while writing.
    const bool failedSaved = SaveAccountFile(target, Before(), &childHost);
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;  // the report must not meet the limit
    setrlimit(RLIMIT_FSIZE, &limit);
    tAccountData read;
    // The load checks that the old file still reads as Sample().
    const bool loaded = LoadAccountFile(target, read, &childHost);
    // The results travel through a file, because expectations inside the forked child would not
    // reach the parent's test result.
    std::ofstream out(report);
    out << "good " << goodSaved << "\nfailed " << failedSaved << "\nintact "
        << (test::ReadWholeFile(target) == before) << "\nloaded " << loaded << " "
        << Same(read, Sample()) << "\nleftovers " << NamesContaining(folder, ".tmp-").size()
        << "\n";
    for (const std::string& call : childHost.calls)
      out << call << "\n";
    out.close();
    _exit(0);
  }
  const int code = WaitFor(pid);
  if (code == kCannotArrange) GTEST_SKIP() << "the failure cannot be made here";
  ASSERT_EQ(code, 0);
  // Booleans print as 1 and 0. The last line demands exactly one box, the write message, so
  // neither the good save nor the load showed one.
  EXPECT_EQ(test::ReadWholeFile(report),
            "good 1\nfailed 0\nintact 1\nloaded 1 1\nleftovers 0\n" + WriteFailed(target) + "\n");
}

// DiskFull needs no constraint, since the tmpfs is already too small. FileSizeLimit's arrange
// always succeeds, and its limit applies only after the good save.
INSTANTIATE_TEST_SUITE_P(Table, WriteFailureTest,
                         ::testing::Values(WriteFailureCase{"DiskFull", MountTinyTmpfs, [] {}},
                                           WriteFailureCase{"FileSizeLimit",
                                                            [](const std::string&) { return true; },
                                                            LimitFileSize}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qb
