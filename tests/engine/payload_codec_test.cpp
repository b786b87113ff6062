// The payload pipeline on real files: objects made by CompressFile and EncryptFile, restored
// by RestoreObject; the progress contract; stopping; damaged objects; file errors.

#include "engine/payload_codec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/chain_cipher.h"
#include "engine/key_chain.h"
#include "shell/core/paths.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The key check given to every encrypt, decrypt and restore call here; the wrong-key cases use a
// different value.
const std::string kKeyCheck = "B16832BD9F7795CD025A3984A9186BAF";

// One char per byte each way, so binary content survives the conversion.
Bytes ToBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

std::string ToText(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Half random bytes, half text (lines with counters), as a mix of files would be.
std::string MixedContent(std::size_t size) {
  // A fixed seed, so a given size yields the same bytes on every run and in every table.
  std::mt19937 generator(42);
  std::string content;
  // The first half is random bytes, which barely compress.
  while (content.size() < size / 2)
    content.push_back(static_cast<char>(generator()));
  for (int line = 0; content.size() < size; ++line)
    content += "Zeile " + std::to_string(line) + ": Sicherung der Dateien im Ordner Dokumente\n";
  // Cuts the last line so the size is exact, for example 16384 for OnePiece.
  content.resize(size);
  return content;
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

class PayloadCodecTest : public ::testing::Test {
 protected:
  // Points the program's folder into the test tree, so TempDir and TempFileCount look there.
  void SetUp() override { SetProgramDir(tree.Root() + "/home"); }
  void TearDown() override {
    // The error_code overload skips a missing temp folder instead of throwing.
    std::error_code ignored;
    if (const std::string temp = TempDir(); !temp.empty())
      std::filesystem::remove_all(temp, ignored);
    // Reset so no later test uses this tree's path.
    SetProgramDir("");
  }

  // The "~KT" files in the program's temporary folder.
  int TempFileCount() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(TempDir()))
      count += entry.path().filename().string().rfind("~KT", 0) == 0;
    return count;
  }

  // Makes the object of a file: compressed into a temporary file, that encrypted.
  std::string MakeObject(const std::string& source) {
    const std::string compressed = tree.Path("compressed.tmp");
    const std::string object = tree.Path("object.bin");
    const tCodecOutcome packed = CompressFile(source, compressed);
    EXPECT_TRUE(packed.Ok()) << packed.message;
    const tCodecOutcome encrypted = EncryptFile(kKeyCheck, compressed, object);
    EXPECT_TRUE(encrypted.Ok()) << encrypted.message;
    // Encryption adds no bytes: the object is as long as the compressed stream.
    EXPECT_EQ(encrypted.written, packed.written);
    // Only the object remains, so the later path "compressed.tmp" can be reused.
    std::filesystem::remove(compressed);
    return object;
  }

  // Holds the test's files; Path and WriteFile resolve names inside it.
  test::TempTree tree;
};

// ---- round trips ----

struct RoundTripCase {
  const char* name;
  std::string content;
};

class PayloadRoundTripTest : public PayloadCodecTest,
                             public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(PayloadRoundTripTest, ObjectIsCompressedThenEncryptedAndRestoresTheFile) {
  const std::string& content = GetParam().content;
  const std::string source = tree.WriteFile("source.dat", content);

  const std::string compressed = tree.Path("compressed.tmp");
  const tCodecOutcome packed = CompressFile(source, compressed);
  ASSERT_TRUE(packed.Ok()) << packed.message;
  const std::string zlibStream = test::ReadWholeFile(compressed);
  // written counts the bytes of the compressed file, not of the source.
  EXPECT_EQ(packed.written, static_cast<std::int64_t>(zlibStream.size()));
  ASSERT_GE(zlibStream.size(), 2u);
  // The first two bytes of the stream are the zlib header.
  EXPECT_EQ(static_cast<unsigned char>(zlibStream[0]), 0x78);  // zlib format, level 9
  EXPECT_EQ(static_cast<unsigned char>(zlibStream[1]), 0xDA);

  const std::string object = tree.Path("object.bin");
  ASSERT_TRUE(EncryptFile(kKeyCheck, compressed, object).Ok());
  const std::string stored = test::ReadWholeFile(object);
  // Exactly the compressed stream, encrypted: nothing added, pieces not visible.
  EXPECT_EQ(stored.size(), zlibStream.size());
  // The file pipeline and the in-memory function produce the same object byte for byte.
  EXPECT_EQ(ToBytes(stored), CompressAndEncryptInMemory(kKeyCheck, ToBytes(content)));

  const std::string target = tree.Path("restored/source.dat");
  std::filesystem::create_directories(tree.Path("restored"));
  const tCodecOutcome restored = RestoreObject(kKeyCheck, object, target);
  ASSERT_TRUE(restored.Ok()) << restored.message;
  // On restore, written is the size of the plain file.
  EXPECT_EQ(restored.written, static_cast<std::int64_t>(content.size()));
  EXPECT_TRUE(test::ReadWholeFile(target) == content);
  // A restore removes the "~KT" file it used.
  EXPECT_EQ(TempFileCount(), 0);

  // The object made in one read decodes to the same file (by the path above), compresses at
  // least as well, and its checksum is the file's.
  const std::string made = tree.Path("made.bin");
  tSourceRead read;
  // Qualified because the fixture's own MakeObject member would otherwise hide the free function
  // inside this test body.
  const tCodecOutcome one = qb::MakeObject(kKeyCheck, source, made, {}, &read);
  ASSERT_TRUE(one.Ok()) << one.message;
  EXPECT_LE(one.written, packed.written);
  // read reports the source's base64 MD5 and size as seen during that single read.
  EXPECT_EQ(read.md5, Md5Base64(ToBytes(content)));
  EXPECT_EQ(read.size, static_cast<std::int64_t>(content.size()));
  const std::string again = tree.Path("restored/again.dat");
  ASSERT_TRUE(RestoreObject(kKeyCheck, made, again).Ok());
  EXPECT_TRUE(test::ReadWholeFile(again) == content);

  // Restored in one pass into an open file: the file's bytes and their checksum.
  const std::string direct = tree.Path("restored/direct.dat");
  // A new, truncated file that the restore writes into through the descriptor.
  const int fd = open(direct.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::string md5;
  const tCodecOutcome into = RestoreObjectInto(kKeyCheck, object, fd, direct, md5);
  close(fd);
  ASSERT_TRUE(into.Ok()) << into.message;
  EXPECT_TRUE(test::ReadWholeFile(direct) == content);
  EXPECT_EQ(md5, Md5Base64(ToBytes(content)));
  EXPECT_EQ(TempFileCount(), 0);

  // Restored in memory (as a restore's lane does), bounded by the file's size and one byte:
  // the same bytes and checksum; one byte less of room is refused.
  Bytes plain;
  std::string memoryMd5;
  // The limit is the file's size plus one; for Empty that is 1.
  ASSERT_TRUE(RestoreObjectToMemory(kKeyCheck, made, content.size() + 1, plain, memoryMd5));
  EXPECT_TRUE(ToText(plain) == content);
  EXPECT_EQ(memoryMd5, Md5Base64(ToBytes(content)));
  // Skipped for empty content, where size() - 1 would wrap around to the largest size_t instead of
  // a smaller limit.
  if (!content.empty()) {
    EXPECT_FALSE(RestoreObjectToMemory(kKeyCheck, made, content.size() - 1, plain, memoryMd5));
  }
}

// Damaged objects never restore, in one pass into a file or in memory: a cut object, one
// with bytes behind its end, one with a flipped byte, a wrong key.
TEST_F(PayloadCodecTest, ADamagedObjectDoesNotRestoreInOnePass) {
  const std::string content = MixedContent(50000);
  const std::string object = tree.Path("object.bin");
  ASSERT_TRUE(qb::MakeObject(kKeyCheck, tree.WriteFile("source.dat", content), object).Ok());
  const std::string bytes = test::ReadWholeFile(object);
  struct Damage {
    const char* name;
    std::string object;
    std::string key;
  };
  std::string flipped = bytes;
  // Toggles bit 0x40 of the middle byte, so the length stays the same.
  flipped[bytes.size() / 2] = static_cast<char>(flipped[bytes.size() / 2] ^ 0x40);
  // Nine bytes cut, everything cut, nine bytes appended, a flipped byte, and a key check the
  // object was not made with.
  const Damage cases[] = {
      {"cut", bytes.substr(0, bytes.size() - 9), kKeyCheck},    {"cut to nothing", "", kKeyCheck},
      {"bytes behind the end", bytes + "xyzxyzxyz", kKeyCheck}, {"flipped", flipped, kKeyCheck},
      {"wrong key", bytes, "0123456789ABCDEF0123456789ABCDEF"},
  };
  for (const Damage& d : cases) {
    // The temporary stream writes and closes at the end of the statement, so the object file holds
    // this case's bytes before the restore opens it.
    std::ofstream(object, std::ios::binary | std::ios::trunc) << d.object;
    const std::string target = tree.Path("out.dat");
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::string md5;
    const tCodecOutcome outcome = RestoreObjectInto(d.key, object, fd, target, md5);
    close(fd);
    EXPECT_FALSE(outcome.Ok()) << d.name;
    // A failed restore must leave md5 empty, so no checksum is reported for bad data.
    EXPECT_TRUE(md5.empty()) << d.name;
    Bytes plain;
    // The same limit as in the round trips, so only the damage can cause a refusal.
    EXPECT_FALSE(RestoreObjectToMemory(d.key, object, content.size() + 1, plain, md5)) << d.name;
  }
}

// Sizes around 16384, the piece size the progress table reports in, plus an empty file, a single
// byte and highly repetitive content.
INSTANTIATE_TEST_SUITE_P(
    Table, PayloadRoundTripTest,
    ::testing::Values(RoundTripCase{"Empty", ""}, RoundTripCase{"OneByte", "x"},
                      RoundTripCase{"OneLessThanAPiece", MixedContent(16383)},
                      RoundTripCase{"OnePiece", MixedContent(16384)},
                      RoundTripCase{"OneMoreThanAPiece", MixedContent(16385)},
                      RoundTripCase{"HundredKilobytes", MixedContent(100 * 1024)},
                      RoundTripCase{"Repetitive", std::string(300000, 'a')},
                      // Larger than what is compressed in one call: blocks on several threads.
                      RoundTripCase{"NineMegabytes", MixedContent((9u << 20) + 3)}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PayloadCodecTest, DecryptFileGivesTheCompressedStreamBack) {
  const std::string content = MixedContent(50000);
  const std::string object = MakeObject(tree.WriteFile("source.dat", content));
  ASSERT_TRUE(DecryptFile(kKeyCheck, object, tree.Path("plain.z")).Ok());
  // Decryption yields exactly the in-memory compressed stream, so compression gives the same bytes
  // on every call.
  EXPECT_EQ(ToBytes(test::ReadWholeFile(tree.Path("plain.z"))), CompressInMemory(ToBytes(content)));
  ASSERT_TRUE(InflateFile(tree.Path("plain.z"), tree.Path("plain.dat")).Ok());
  EXPECT_TRUE(test::ReadWholeFile(tree.Path("plain.dat")) == content);
}

// ---- progress ----

struct ProgressCase {
  std::int64_t size;
  std::vector<double> reports;
};

class PayloadProgressTest : public PayloadCodecTest,
                            public ::testing::WithParamInterface<ProgressCase> {};

// A report follows each full 16384-byte piece unless that piece ends the file. So 16384 gives
// none, 16385 gives one, 32768 gives only 0.5, and 49153 gives three.
TEST_P(PayloadProgressTest, ReportsAfterEachPieceButTheLast) {
  const std::string source = tree.Path("source.dat");
  // Plain bytes of 'q'; DecryptFile is expected to succeed on them too, and to report in the same
  // steps.
  test::WriteFileOfSize(source, GetParam().size, 'q');
  using Operation = std::function<tCodecOutcome(const tCodecProgress&)>;
  const std::vector<std::pair<const char*, Operation>> operations = {
      {"CompressFile", [&](const auto& p) { return CompressFile(source, tree.Path("o1"), p); }},
      {"EncryptFile",
       [&](const auto& p) { return EncryptFile(kKeyCheck, source, tree.Path("o2"), p); }},
      {"DecryptFile",
       [&](const auto& p) { return DecryptFile(kKeyCheck, source, tree.Path("o3"), p); }}};
  for (const auto& [name, operation] : operations) {
    std::vector<double> reports;
    const tCodecOutcome outcome = operation([&reports](double fraction) {
      reports.push_back(fraction);
      // true lets the operation carry on.
      return true;
    });
    EXPECT_TRUE(outcome.Ok()) << name << ": " << outcome.message;
    EXPECT_EQ(reports, GetParam().reports) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PayloadProgressTest,
    ::testing::Values(ProgressCase{0, {}}, ProgressCase{16384, {}},
                      ProgressCase{16385, {16384.0 / 16385}}, ProgressCase{2 * 16384, {0.5}},
                      ProgressCase{3 * 16384 + 1,
                                   {16384.0 / 49153, 32768.0 / 49153, 49152.0 / 49153}}));

TEST_F(PayloadCodecTest, StopFromProgressRemovesTheDestination) {
  // Five pieces give at least four reports, so a second report is sure to come.
  const std::string source = tree.WriteFile("source.dat", MixedContent(5 * 16384));
  // Returns true on the first report and false on the second.
  const auto stopAtSecond = [calls = 0](double) mutable { return ++calls < 2; };
  const tCodecOutcome compressed = CompressFile(source, tree.Path("out.z"), stopAtSecond);
  EXPECT_EQ(compressed.result, tCodecResult::Stopped);
  // A stopped operation removes its partly written destination.
  EXPECT_FALSE(Exists(tree.Path("out.z")));
  const tCodecOutcome encrypted =
      EncryptFile(kKeyCheck, source, tree.Path("out.enc"), stopAtSecond);
  EXPECT_EQ(encrypted.result, tCodecResult::Stopped);
  EXPECT_FALSE(Exists(tree.Path("out.enc")));
}

TEST_F(PayloadCodecTest, StopWhileRestoringLeavesNoTemporaryFileAndNoTarget) {
  // Random bytes do not compress: the object has several pieces.
  std::string content = MixedContent(200000).substr(0, 100000);
  const std::string object = MakeObject(tree.WriteFile("source.dat", content));
  const std::string target = tree.Path("target.dat");
  const tCodecOutcome outcome =
      RestoreObject(kKeyCheck, object, target, [](double) { return false; });
  EXPECT_EQ(outcome.result, tCodecResult::Stopped);
  EXPECT_FALSE(Exists(target));
  EXPECT_EQ(TempFileCount(), 0);
}

// ---- damaged objects ----

struct DamageCase {
  const char* name;
  // Changes the stored object in place before it is written back.
  std::function<void(std::string& object)> damage;
  // Kept as the default; only WrongKey overrides it.
  std::string keyCheck = kKeyCheck;
};

class PayloadDamageTest : public PayloadCodecTest,
                          public ::testing::WithParamInterface<DamageCase> {};

TEST_P(PayloadDamageTest, FailsToRestoreAndLeavesNothing) {
  const std::string object = MakeObject(tree.WriteFile("source.dat", MixedContent(60000)));
  std::string stored = test::ReadWholeFile(object);
  GetParam().damage(stored);
  // Same path as the one MakeObject wrote, so the damaged bytes replace the object.
  tree.WriteFile("object.bin", stored);

  const std::string target = tree.Path("target.dat");
  const tCodecOutcome outcome = RestoreObject(GetParam().keyCheck, object, target);
  // Every damage case, even an empty object, counts as a codec error, not as a source error.
  EXPECT_EQ(outcome.result, tCodecResult::CodecError) << outcome.message;
  EXPECT_FALSE(outcome.message.empty());
  // No partial target stays behind, and neither does a temporary file.
  EXPECT_FALSE(Exists(target));
  EXPECT_EQ(TempFileCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PayloadDamageTest,
    ::testing::Values(
        DamageCase{"FlippedByteInTheMiddle", [](std::string& o) { o[o.size() / 2] ^= 0x01; }},
        DamageCase{"FlippedFirstByte", [](std::string& o) { o[0] ^= 0x80; }},
        DamageCase{"FlippedLastByte", [](std::string& o) { o.back() ^= 0x01; }},
        DamageCase{"LastByteCutOff", [](std::string& o) { o.pop_back(); }},
        DamageCase{"CutInHalf", [](std::string& o) { o.resize(o.size() / 2); }},
        DamageCase{"Empty", [](std::string& o) { o.clear(); }},
        DamageCase{"BytesAppended", [](std::string& o) { o += "garbage"; }},
        DamageCase{"WrongKey", [](std::string&) {}, "900150983CD24FB0D6963F7D28E17F72"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PayloadCodecTest, InflateRefusesBytesAfterTheCompressedStream) {
  const Bytes compressed = CompressInMemory(ToBytes("Inhalt"));
  tree.WriteFile("good.z", ToText(compressed));
  ASSERT_TRUE(InflateFile(tree.Path("good.z"), tree.Path("good.txt")).Ok());
  EXPECT_EQ(test::ReadWholeFile(tree.Path("good.txt")), "Inhalt");

  // Past the first read of 4096 bytes too.
  for (const std::size_t extra : {std::size_t{1}, std::size_t{5000}}) {
    tree.WriteFile("bad.z", ToText(compressed) + std::string(extra, '\0'));
    const tCodecOutcome outcome = InflateFile(tree.Path("bad.z"), tree.Path("bad.txt"));
    EXPECT_EQ(outcome.result, tCodecResult::CodecError) << extra;
    // The refusal removes the output.
    EXPECT_FALSE(Exists(tree.Path("bad.txt"))) << extra;
  }
}

// ---- file errors ----

struct FileErrorCase {
  const char* name;
  const char* source;  // relative to the tree; "source.dat" exists
  const char* dest;
  tCodecResult result;
  // The errno each operation must report.
  int error;
};

class PayloadFileErrorTest : public PayloadCodecTest,
                             public ::testing::WithParamInterface<FileErrorCase> {};

TEST_P(PayloadFileErrorTest, IsReportedWithTheErrorNumber) {
  const std::string content = MixedContent(20000);
  tree.WriteFile("source.dat", content);
  tree.MakeFolder("folder");
  const std::string source = tree.Path(GetParam().source);
  const std::string dest = tree.Path(GetParam().dest);
  // All four operations get the same paths and must agree on both result and errno.
  const std::vector<tCodecOutcome> outcomes = {
      CompressFile(source, dest), EncryptFile(kKeyCheck, source, dest),
      DecryptFile(kKeyCheck, source, dest), InflateFile(source, dest)};
  for (const tCodecOutcome& outcome : outcomes) {
    EXPECT_EQ(outcome.result, GetParam().result) << outcome.message;
    EXPECT_EQ(outcome.error, GetParam().error) << outcome.message;
  }
  // The source stays intact, including DestIsTheSource, where EINVAL is reported.
  EXPECT_TRUE(test::ReadWholeFile(tree.Path("source.dat")) == content);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PayloadFileErrorTest,
    ::testing::Values(
        FileErrorCase{"MissingSource", "missing.dat", "out", tCodecResult::SourceError, ENOENT},
        FileErrorCase{"SourceIsAFolder", "folder", "out", tCodecResult::SourceError, EISDIR},
        FileErrorCase{"DestInMissingFolder", "source.dat", "nowhere/out", tCodecResult::DestError,
                      ENOENT},
        FileErrorCase{"DestIsAFolder", "source.dat", "folder", tCodecResult::DestError, EISDIR},
        FileErrorCase{"DestIsTheSource", "source.dat", "source.dat", tCodecResult::DestError,
                      EINVAL}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(PayloadCodecTest, RestoreOfAMissingObjectLeavesNoTemporaryFile) {
  const tCodecOutcome outcome =
      RestoreObject(kKeyCheck, tree.Path("missing.bin"), tree.Path("target.dat"));
  // A missing object is a source error carrying ENOENT, not a codec error.
  EXPECT_EQ(outcome.result, tCodecResult::SourceError);
  EXPECT_EQ(outcome.error, ENOENT);
  EXPECT_FALSE(Exists(tree.Path("target.dat")));
  EXPECT_EQ(TempFileCount(), 0);
}

}  // namespace
}  // namespace qb
