// The key sheet: its values, the shipped template and where it is found, and the file
// written for printing.

#include "shell/core/key_sheet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/data_dir.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::ReadWholeFile;
using test::TempTree;

class KeySheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings().SetRegistryFile(tree_.Path("registry.reg"));
    SetProgramDir(tree_.Path("daten"));
  }
  void TearDown() override {
    SetProgramDir("");
    Settings().SetRegistryFile("");
  }
  TempTree tree_;
};

TEST_F(KeySheetTest, SourceHoldsKeyWordAndShortDate) {
  auto source = KeySheetSource("Mein Wort", EncodeDateTime(2026, 1, 9, 14, 30));
  tTopValue value;
  ASSERT_TRUE(source->QueryValue("schluessel", value));
  EXPECT_EQ(std::get<std::string>(value), "Mein Wort");
  ASSERT_TRUE(source->QueryValue("datum", value));
  EXPECT_EQ(std::get<std::string>(value), "09.01.26");
}

TEST_F(KeySheetTest, KeyWordIsWrittenSoThatRtfShowsItExactly) {
  struct Case {
    const char* text;
    const char* rtf;
  } cases[] = {
      {"abc XYZ 123", "abc XYZ 123"},
      {"a{b}c\\d", "a\\{b\\}c\\\\d"},
      {"Grüße", "Gr\\u252?\\u223?e"},
      {"a\tb", "a\\tab b"},
      {"€", "\\u8364?"},
      {"\xF0\x9F\x94\x91", "\\u-10179?\\u-8943?"},  // U+1F511: the surrogates D83D DD11
  };
  for (const Case& c : cases)
    EXPECT_EQ(RtfText(c.text), c.rtf) << c.text;
}

TEST_F(KeySheetTest, ShippedTemplateIsFoundAndFilledCompletely) {
  const std::string shipped = FindKeySheetTemplate("ger");
  ASSERT_FALSE(shipped.empty());
  EXPECT_EQ(shipped, JoinPath(SharedDataDirectory(), "quillbank_ger.rtf"));

  const std::string out = tree_.Path("blatt.rtf");
  ASSERT_TRUE(WriteKeySheet("Wort{mit}Ä", out, EncodeDateTime(2026, 5, 4)));
  const std::string text = ReadWholeFile(out);
  EXPECT_EQ(text.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(text.find("Wort\\{mit\\}\\u196?"), std::string::npos);
  EXPECT_NE(text.find("04.05.26"), std::string::npos);
  EXPECT_EQ(text.find("___"), std::string::npos);
  EXPECT_EQ(text.find("von Hand eintragen"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Braces balance: the document stays readable whatever the key word is.
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '{') ++depth;
    if (text[i] == '}') {
      ASSERT_GT(depth, 0);
      --depth;
    }
  }
  EXPECT_EQ(depth, 0);

  // Without a key word the sheet offers a line to write it in by hand.
  ASSERT_TRUE(WriteKeySheet("", out));
  EXPECT_NE(ReadWholeFile(out).find("von Hand eintragen"), std::string::npos);
}

TEST_F(KeySheetTest, ProgramDirectoryComesFirstAndGermanIsTheFallback) {
  const std::string own = tree_.WriteFile("daten/quillbank_ger.rtf", "eigen: ___schluessel___");
  EXPECT_EQ(FindKeySheetTemplate("ger"), own);
  // Only the German template exists: another language code falls back to it.
  EXPECT_EQ(FindKeySheetTemplate("eng"), own);
  EXPECT_EQ(FindKeySheetTemplate("../x"), own);
  const std::string english = tree_.WriteFile("daten/quillbank_eng.rtf", "english");
  EXPECT_EQ(FindKeySheetTemplate("eng"), english);

  ASSERT_TRUE(WriteSetting(kSprache, "eng"));
  const std::string out = tree_.Path("blatt.rtf");
  ASSERT_TRUE(WriteKeySheet("x", out));
  EXPECT_EQ(ReadWholeFile(out), "english\r\n");
}

TEST_F(KeySheetTest, PrintFileIsDeletedInEveryCase) {
  std::string path;
  {
    tKeySheetFile file("Geheim");
    ASSERT_TRUE(file.Ok());
    path = file.Path();
    EXPECT_EQ(path, TempDir() + "/quillbank.rtf");
    EXPECT_NE(ReadWholeFile(path).find("Geheim"), std::string::npos);
  }
  EXPECT_FALSE(PathExists(path));
}

TEST_F(KeySheetTest, LeftoversAreDeletedFromTheTemporaryFolderOnly) {
  const std::string temp = TempDir();
  ASSERT_FALSE(temp.empty());
  const std::string a = JoinPath(temp, "quillbank.rtf");
  const std::string b = JoinPath(temp, "Quillbank-alt.RTF");
  const std::string other = JoinPath(temp, "anderes.rtf");
  for (const std::string& file : {a, b, other})
    ASSERT_TRUE(ReplaceFileAtomically(file, "x"));
  DeleteLeftoverKeySheets();
  EXPECT_FALSE(PathExists(a));
  EXPECT_FALSE(PathExists(b));
  EXPECT_TRUE(PathExists(other));
}

}  // namespace
}  // namespace qb
