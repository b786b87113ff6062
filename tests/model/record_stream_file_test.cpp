// The file forms of the record stream, on real files, pipes and descriptors.

#include "model/record_stream_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace qb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A pipe whose ends are closed at the end of the test unless closed before.
struct Pipe {
  // Both ends start at -1, so the destructor can tell closed ends from open ones.
  int fds[2] = {-1, -1};
  Pipe() { EXPECT_EQ(pipe(fds), 0); }
  ~Pipe() {
    CloseWriteEnd();
    if (fds[0] >= 0) close(fds[0]);
  }
  // Setting the end back to -1 keeps a later call or the destructor from closing it twice. A
  // reader sees end of data only once every write end is closed.
  void CloseWriteEnd() {
    if (fds[1] >= 0) close(fds[1]);
    fds[1] = -1;
  }
};

TEST(FileStreamTest, AccountFileRoundTrip) {
  test::TempTree tree;
  const std::string path = tree.Path("konten.dat");
  {
    // The inner scope closes the writer before the file is read back.
    ACS_TACFileStream out(path, kFileCreate);
    out.FileType = 31;
    out.Version = 101;
    out.SubVersion = 1;
    out.Scrambled = true;
    out.WriteHeader();
    out.WriteInteger(2);
    out.WriteString("ftp.example.org");
    out.WriteString(std::string(1000, 'p'));
    out.WriteBoolean(true);
    out.WriteDouble(45000.25);
  }
  const std::string stored = test::ReadWholeFile(path);
  // The sum has one term per part written. The string terms are the 15 and 1000 text bytes plus
  // their length fields: two bytes for the short string and five for the long one.
  ASSERT_EQ(stored.size(), 21u + 11 + 4 + 17 + 1005 + 1 + 8);
  // With scrambling on, the host name must not appear as plain bytes in the file.
  EXPECT_EQ(stored.find("ftp.example.org"), std::string::npos) << "stored in the clear";

  ACS_TACFileStream in(path, kFileOpenRead | kFileShareExclusive);
  in.ReadHeader();
  EXPECT_EQ(in.FileType, 31);
  // Version 101 is shown as the major number and a two-digit minor, "1.01".
  EXPECT_EQ(in.VersionText(), "1.01");
  EXPECT_EQ(in.SubVersion, 1);
  EXPECT_TRUE(in.Scrambled);
  EXPECT_EQ(in.ReadInteger(), 2);
  EXPECT_EQ(in.ReadString(), "ftp.example.org");
  EXPECT_EQ(in.ReadString(), std::string(1000, 'p'));
  EXPECT_TRUE(in.ReadBoolean());
  EXPECT_EQ(in.ReadDouble(), 45000.25);
  EXPECT_EQ(in.Remaining(), 0);
  // Reading once Remaining has reached zero throws rather than returning a zero byte.
  EXPECT_THROW(in.ReadByte(), EReadError);
}

TEST(FileStreamTest, CreateTruncatesAnExistingFile) {
  test::TempTree tree;
  const std::string path = tree.WriteFile("konten.dat", "old content, longer than the new one");
  {
    ACS_TACFileStream out(path, kFileCreate);
    EXPECT_EQ(out.Size(), 0);
    out.WriteByte(7);
  }
  // Only the one new byte is left, so the old, longer content was cut off, not overwritten in
  // place.
  EXPECT_EQ(test::ReadWholeFile(path), "\x07");
}

TEST(FileStreamTest, CreatedFileIsPrivate) {
  test::TempTree tree;
  const std::string path = tree.Path("konten.dat");
  { ACS_TACFileStream out(path, kFileCreate); }
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Only the permission bits are compared: the new file is readable and writable by its owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Returns nothing when the stream opens, otherwise the exception text. Each failure must also
// carry the path it was given.
std::optional<std::string> OpenFailure(const std::string& path, std::uint16_t mode) {
  try {
    ACS_TACFileStream stream(path, mode);
    return std::nullopt;
  } catch (const EFCreateError& error) {
    EXPECT_EQ(error.FileName(), path);
    return std::string(error.what());
  }
}

TEST(FileStreamTest, FailuresNameTheFile) {
  test::TempTree tree;
  const std::string missing = tree.Path("missing.dat");
  EXPECT_EQ(OpenFailure(missing, kFileOpenRead | kFileShareExclusive),
            "Datei " + missing + " kann nicht geöffnet werden");
  const std::string noFolder = tree.Path("no/such/folder/konten.dat");
  EXPECT_EQ(OpenFailure(noFolder, kFileCreate),
            "Datei " + noFolder + " kann nicht erstellt werden");
  // Access 3 and unknown sharing bits are no modes.
  const std::string existing = tree.WriteFile("a.dat");
  // Both values are rejected when the stream opens, with the same error type as a missing file.
  EXPECT_TRUE(OpenFailure(existing, 0x03).has_value());
  EXPECT_TRUE(OpenFailure(existing, 0x50).has_value());
}

struct ShareCase {
  std::uint16_t held;
  std::uint16_t wanted;
  bool opens;
};

class ShareModeTest : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ShareModeTest, SecondOpenWhileTheFirstIsHeld) {
  test::TempTree tree;
  const std::string path = tree.WriteFile("konten.dat", "data");
  ACS_TACFileStream first(path, GetParam().held);
  // The first stream stays open for the whole test, so the second open meets its lock.
  EXPECT_EQ(!OpenFailure(path, GetParam().wanted).has_value(), GetParam().opens)
      << "held " << GetParam().held << ", wanted " << GetParam().wanted;
}

// Per the rows, deny-write readers share with one another, while an exclusive or deny-read holder
// refuses a deny-write or exclusive open. An open asking for deny-none still succeeds, as does any
// open against a holder with deny-none or no sharing bits.
INSTANTIATE_TEST_SUITE_P(
    Table, ShareModeTest,
    ::testing::Values(
        ShareCase{kFileOpenRead | kFileShareExclusive, kFileOpenRead | kFileShareExclusive, false},
        ShareCase{kFileOpenRead | kFileShareExclusive, kFileOpenRead | kFileShareDenyWrite, false},
        ShareCase{kFileOpenRead | kFileShareDenyWrite, kFileOpenRead | kFileShareDenyWrite, true},
        ShareCase{kFileOpenRead | kFileShareDenyWrite, kFileOpenReadWrite | kFileShareExclusive,
                  false},
        ShareCase{kFileOpenReadWrite | kFileShareDenyRead, kFileOpenRead | kFileShareDenyWrite,
                  false},
        ShareCase{kFileOpenRead | kFileShareExclusive, kFileOpenRead | kFileShareDenyNone, true},
        ShareCase{kFileOpenRead | kFileShareDenyNone, kFileOpenRead | kFileShareExclusive, true},
        ShareCase{kFileOpenRead, kFileOpenReadWrite | kFileShareExclusive, true}));

TEST(FileStreamTest, LockIsReleasedWithTheStream) {
  test::TempTree tree;
  const std::string path = tree.WriteFile("konten.dat", "data");
  { ACS_TACFileStream first(path, kFileOpenRead | kFileShareExclusive); }
  ACS_TACFileStream second(path, kFileOpenRead | kFileShareExclusive);
  EXPECT_EQ(second.Size(), 4);
}

TEST(FileStreamTest, AccessModeIsHonoured) {
  test::TempTree tree;
  const std::string path = tree.WriteFile("konten.dat", "data");
  {
    ACS_TACFileStream reader(path, kFileOpenRead | kFileShareDenyWrite);
    // A read-only stream refuses writes with EWriteError, and a write-only stream refuses reads
    // with EReadError.
    EXPECT_THROW(reader.WriteByte(1), EWriteError);
  }
  {
    ACS_TACFileStream writer(path, kFileOpenWrite | kFileShareExclusive);
    EXPECT_THROW(writer.ReadByte(), EReadError);
    // Opening for writing does not truncate, so overwriting the first byte gives "Data".
    writer.WriteBuffer(Bytes{'D'});
  }
  EXPECT_EQ(test::ReadWholeFile(path), "Data");
}

TEST(HandleStreamTest, RecordsThroughAPipe) {
  Pipe pipe;
  {
    // The handle stream writes straight into the pipe's write end. The stream is gone before that
    // end is closed.
    ACS_TACHandleStream out(pipe.fds[1]);
    out.Scrambled = true;
    out.WriteHeader();
    out.WriteString("über");
    out.WriteInteger(-1);
  }
  // Closing the write end lets the reader see end of data after the last record.
  pipe.CloseWriteEnd();
  ACS_TACHandleStream in(pipe.fds[0]);
  // A pipe cannot seek, so position, size and remaining are all reported as -1.
  EXPECT_EQ(in.Position(), -1);
  EXPECT_EQ(in.Size(), -1);
  EXPECT_EQ(in.Remaining(), -1);
  in.ReadHeader();
  EXPECT_TRUE(in.Scrambled);
  EXPECT_EQ(in.ReadString(), "über");
  EXPECT_EQ(in.ReadInteger(), -1);
  EXPECT_THROW(in.ReadByte(), EReadError);
}

TEST(HandleStreamTest, HugeStringLengthOnAPipe) {
  Pipe pipe;
  // The record claims a string length far larger than the three bytes that follow, so ReadString
  // must throw rather than return a short string.
  const std::uint8_t bytes[] = {0x8B, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'};
  ASSERT_EQ(write(pipe.fds[1], bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
  pipe.CloseWriteEnd();
  ACS_TACHandleStream in(pipe.fds[0]);
  EXPECT_THROW(in.ReadString(), EReadError);
}

TEST(HandleStreamTest, DescriptorStaysOpenAndSeekWorks) {
  test::TempTree tree;
  const std::string path = tree.WriteFile("a.dat", "");
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    ACS_TACHandleStream stream(fd);
    // Integers are written little-endian, so the byte at offset 1 is 0x03, and after reading it 4
    // - 2 = 2 bytes remain.
    stream.WriteInteger(0x01020304);
    EXPECT_EQ(stream.Size(), 4);
    EXPECT_EQ(stream.Seek(1, tSeekOrigin::Begin), 1);
    EXPECT_EQ(stream.ReadByte(), 0x03);
    EXPECT_EQ(stream.Remaining(), 2);
  }
  EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the descriptor belongs to the caller";
  close(fd);
}

TEST(HandleStreamTest, BadDescriptorTransfersNothing) {
  // With no valid descriptor, Read and Write move zero bytes, the calls that need a full transfer
  // throw, and Seek reports -1.
  ACS_TACHandleStream stream(-1);
  std::uint8_t byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 0u);
  EXPECT_EQ(stream.Write(&byte, 1), 0u);
  EXPECT_THROW(stream.ReadByte(), EReadError);
  EXPECT_THROW(stream.WriteByte(1), EWriteError);
  EXPECT_EQ(stream.Seek(0, tSeekOrigin::Begin), -1);
}

}  // namespace
}  // namespace qb
