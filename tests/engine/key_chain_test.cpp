// The key chain (key word, key check, cipher key), the base64 MD5 of files and memory, and
// the wiping of key copies. Digests are checked against published test values and values
// computed with other MD5 and RIPEMD-256 implementations.

#include "engine/key_chain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_tree.h"

namespace qb {
namespace {

// Writes two lower-case digits per byte, high nibble first; for example, the byte 0x4F becomes
// "4f".
std::string Hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

// The view points at the string's own bytes without copying, so it is only valid while the text
// lives.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// ---- key check ----

struct KeyCheckCase {
  const char* name;
  std::string keyWord;
  const char* keyCheck;
};

class KeyCheckTest : public ::testing::TestWithParam<KeyCheckCase> {};

// The cases show that blanks, tabs, CR and LF are trimmed at both ends, inner blanks are kept,
// letter case counts, and UTF-8 input is hashed as given.
TEST_P(KeyCheckTest, IsTheUpperCaseMd5OfTheTrimmedKeyWord) {
  EXPECT_EQ(KeyCheckFromKeyWord(GetParam().keyWord), GetParam().keyCheck);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyCheckTest,
    ::testing::Values(
        KeyCheckCase{"Empty", "", "D41D8CD98F00B204E9800998ECF8427E"},
        KeyCheckCase{"Abc", "abc", "900150983CD24FB0D6963F7D28E17F72"},
        KeyCheckCase{"MessageDigest", "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        KeyCheckCase{"CapitalsCount", "ABC", "902FBDD2B1DF0C4F70B4A5D23525E932"},
        KeyCheckCase{"SurroundingBlanksTrimmed", " \t abc\r\n ",
                     "900150983CD24FB0D6963F7D28E17F72"},
        KeyCheckCase{"OnlyBlanksIsEmpty", "   ", "D41D8CD98F00B204E9800998ECF8427E"},
        KeyCheckCase{"InnerBlankKept", "a bc", "7E224683CB6C97A1D7404422CE2E8B86"},
        KeyCheckCase{"Utf8Bytes", "Schl\xC3\xBCssel", "0F511D362346C2F658BB594D5B04224E"},
        KeyCheckCase{"KeyWordWithBlank", "Geheimnis 2024", "B16832BD9F7795CD025A3984A9186BAF"}),
    [](const auto& test) { return std::string(test.param.name); });

// ---- cipher key ----

struct CipherKeyCase {
  const char* name;
  const char* keyCheck;
  const char* key;  // hex
};

class CipherKeyTest : public ::testing::TestWithParam<CipherKeyCase> {};

// The cipher key has 32 bytes, which Hex turns into 64 digits.
TEST_P(CipherKeyTest, IsTheRipemd256OfTheKeyCheck) {
  EXPECT_EQ(Hex(CipherKeyFromKeyCheck(GetParam().keyCheck).Span()), GetParam().key);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CipherKeyTest,
    ::testing::Values(
        CipherKeyCase{"Empty", "",
                      "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
        CipherKeyCase{"Abc", "abc",
                      "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
        CipherKeyCase{"Alphabet", "abcdefghijklmnopqrstuvwxyz",
                      "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
        // The key check of "Geheimnis 2024".
        CipherKeyCase{"KeyCheck", "B16832BD9F7795CD025A3984A9186BAF",
                      "04586e3db8ea2581c5883cd30ba9c3417500c54ad43d7324df881dfda8da23b3"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(KeyChainTest, KeyWordsDifferingInLetterCaseGiveDifferentKeys) {
  const std::string lower = KeyCheckFromKeyWord("geheimnis 2024");
  const std::string upper = KeyCheckFromKeyWord("Geheimnis 2024");
  EXPECT_NE(lower, upper);
  // Differing key checks give differing cipher keys, since the key word's case carries through
  // both hashes.
  EXPECT_NE(Hex(CipherKeyFromKeyCheck(lower).Span()), Hex(CipherKeyFromKeyCheck(upper).Span()));
}

TEST(KeyChainTest, CipherKeyTakesTheKeyCheckAsItIs) {
  // The key check is hashed as stored: a lower-case spelling is another key.
  EXPECT_NE(Hex(CipherKeyFromKeyCheck("B16832BD9F7795CD025A3984A9186BAF").Span()),
            Hex(CipherKeyFromKeyCheck("b16832bd9f7795cd025a3984a9186baf").Span()));
}

// ---- base64 MD5 ----

struct Md5Case {
  const char* name;
  std::string content;
  const char* base64;
};

// 40000 bytes are two pieces of 16384 plus 7232, so the file case crosses piece boundaries and
// ends on a partial piece.
const Md5Case kMd5Cases[] = {
    {"Empty", "", "1B2M2Y8AsgTpgAmY7PhCfg=="},
    {"Abc", "abc", "kAFQmDzST7DWlj99KOF/cg=="},
    {"PlusInAlphabet", "message digest", "+WtpfXy3k41SWi8xqvFh0A=="},
    // Two whole pieces of 16384 bytes and a part of a third.
    {"SeveralPieces", std::string(40000, 'a'), "FXJcmqrAL9pNRYrVQW9pkg=="},
};

class Md5Base64Test : public ::testing::TestWithParam<Md5Case> {};

TEST_P(Md5Base64Test, OfMemory) {
  EXPECT_EQ(Md5Base64(BytesOf(GetParam().content)), GetParam().base64);
}

// The same content read from a file must give the same digest as hashing it in memory.
TEST_P(Md5Base64Test, OfFile) {
  test::TempTree tree;
  const std::string file = tree.WriteFile("data.bin", GetParam().content);
  EXPECT_EQ(Md5Base64OfFile(file), std::optional<std::string>(GetParam().base64));
}

INSTANTIATE_TEST_SUITE_P(Table, Md5Base64Test, ::testing::ValuesIn(kMd5Cases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(Md5Base64Test, UnreadableFileGivesNothing) {
  test::TempTree tree;
  EXPECT_EQ(Md5Base64OfFile(tree.Path("missing.bin")), std::nullopt);
  // Both a missing path and a folder give nullopt instead of a digest.
  EXPECT_EQ(Md5Base64OfFile(tree.MakeFolder("folder")), std::nullopt);
}

// ---- wiping ----

// The strings below are longer than any small-string buffer: their bytes live in a block of
// their own, which the string keeps when it shrinks, so the test can look at it afterwards.
const std::string kLongSecret(100, 's');

TEST(WipeTest, EraseKeyZeroesEveryByteAndEmptiesTheString) {
  std::string key = kLongSecret;
  // Shrinking keeps the capacity and the block, so EraseKey must zero the whole capacity and not
  // only the 60 bytes in use.
  key.resize(60);  // bytes 60..99 still hold the earlier content
  const char* block = key.data();
  const std::size_t capacity = key.capacity();
  EraseKey(key);
  EXPECT_TRUE(key.empty());
  // If the block had moved, reading the old one would be invalid, so the test stops here.
  ASSERT_EQ(key.data(), block);
  EXPECT_TRUE(std::all_of(block, block + capacity, [](char c) { return c == 0; }));
}

TEST(WipeTest, OverwriteWithFillerLeavesFortyTwoFillerCharacters) {
  std::string key = kLongSecret;
  const char* block = key.data();
  OverwriteWithFiller(key);
  EXPECT_EQ(key, std::string(kKeyFiller));
  EXPECT_EQ(key.size(), 42u);
  ASSERT_EQ(key.data(), block);
  // Byte 42 holds the terminator after the 42 filler characters, so the check starts at 43 and
  // shows that the rest of the old secret is zeroed.
  EXPECT_TRUE(std::all_of(block + 43, block + kLongSecret.size(), [](char c) { return c == 0; }));

  std::string shortKey = "abc";
  // A key shorter than the filler is also replaced by the full filler text.
  OverwriteWithFiller(shortKey);
  EXPECT_EQ(shortKey, std::string(kKeyFiller));
}

TEST(WipeTest, ErasingStringMoveLeavesNothingInTheSource) {
  tErasingString source(kLongSecret);
  tErasingString target(std::move(source));
  EXPECT_EQ(target.Get(), kLongSecret);
  // Moving out of a tErasingString leaves the source empty, and the move assignment below does the
  // same.
  EXPECT_TRUE(source.Get().empty());  // NOLINT(bugprone-use-after-move): erased on purpose

  tErasingString other("x");
  other = std::move(target);
  EXPECT_EQ(other.Get(), kLongSecret);
  EXPECT_TRUE(target.Get().empty());  // NOLINT(bugprone-use-after-move)
}

TEST(WipeTest, CipherKeyIsWipedWhenItGoes) {
  // The key is built in the test's own storage so its bytes can still be read after the destructor
  // runs.
  alignas(tCipherKey) unsigned char storage[sizeof(tCipherKey)];
  auto* key = new (storage) tCipherKey(CipherKeyFromKeyCheck("abc"));
  // A non-zero first byte shows the key was filled, so the all-zero check afterwards shows a wipe
  // and not an unset key.
  ASSERT_NE(key->bytes[0], 0);
  key->~tCipherKey();
  EXPECT_TRUE(
      std::all_of(storage, storage + sizeof storage, [](unsigned char c) { return c == 0; }));
}

}  // namespace
}  // namespace qb
