// quillbank-cli on a terminal, against the test's Apache: the progress line (on a
// pseudo-terminal made by script(1)) shows files, bytes, rate and time left, and it is always
// cleared before anything else is written, so that no line of the screen mixes the two; the
// set-up asks for the key word twice, without echo.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/worker.h"
#include "platform/file_system.h"
#include "support/cli_installation.h"
#include "support/temp_tree.h"
#include "support/terminal_session.h"

namespace qb {
namespace {

using test::CliInstallation;
using test::ProgramResult;
using test::ServerSpace;

// The lines of the screen as a terminal shows them after `raw`: a carriage return goes to
// the line's start, "ESC [ K" erases from there to the line's end, other text overwrites
// what stands there, a line feed begins the next line.
std::vector<std::string> Screen(const std::string& raw) {
  std::vector<std::string> lines;
  std::string line;
  size_t cursor = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {
      cursor = 0;
    } else if (c == '\n') {
      lines.push_back(line);
      line.clear();
      cursor = 0;
    } else if (c == '\x1b' && raw.compare(i, 3, "\x1b[K") == 0) {
      line.resize(cursor);
      i += 2;
    } else {
      if (cursor < line.size())
        line[cursor] = c;
      else
        line.push_back(c);
      ++cursor;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST(CliTerminalTest, TheProgressLineNeverMixesWithOtherOutput) {
  ServerSpace space("terminal");
  CliInstallation user(space);
  user.SetUp("satz");
  // Room for the five small files, never for the large one: the run tells so in a message
  // between its progress reports.
  space.SetQuotaAnswer(std::to_string((10000 + 12000) * 1024) + ",0,107374182400,0");
  for (int i = 1; i <= 5; ++i)
    user.Tree().WriteFile("home/teil" + std::to_string(i) + ".bin",
                          test::RandomBytes(2 * 1024 * 1024, static_cast<unsigned>(i)));
  user.Tree().WriteFile("home/a_gross.bin", test::RandomBytes(13 * 1024 * 1024, 99));
  ASSERT_EQ(user.Run({"regel-neu", "--art", "sofort", user.Tree().Path("home")}).exitCode, 0);

  const ProgramResult result = user.RunOnTerminal({"sichern"});
  EXPECT_EQ(result.exitCode, 1) << result.out;
  // The progress line was drawn, with the meter's figures.
  EXPECT_TRUE(std::regex_search(result.out, std::regex(R"(\d/6 Dateien  [0-9,]+ [KMG]?B/)")))
      << result.out;

  const std::vector<std::string> screen = Screen(result.out);
  const std::regex progress(R"(\[[# ]{20}\]|/6 Dateien|Komprimiere|Sichere|Suche nach Dateien)");
  for (const std::string& line : screen)
    EXPECT_FALSE(std::regex_search(line, progress)) << "a progress line stayed: " << line;
  auto shown = [&screen](const std::string& start) {
    for (const std::string& line : screen)
      if (line.rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(shown("Mindestens eine der zu sichernden Dateien ist größer")) << result.out;
  EXPECT_TRUE(shown("Neu gesicherte Versionen: 5, gesicherte Versionen insgesamt: 5"))
      << result.out;
  EXPECT_TRUE(shown("Gesichert: 5 Dateien, 10,00 MB in ")) << result.out;
  EXPECT_TRUE(shown("1 Dateien konnten nicht gesichert werden")) << result.out;

  // On a terminal the tab-separated forms begin with their column names.
  const ProgramResult rules = user.RunOnTerminal({"regeln"});
  EXPECT_EQ(rules.exitCode, 0);
  EXPECT_EQ(rules.out.rfind("Art\tNr\tName\tRegeltext\r\n", 0), 0u) << rules.out;
}

// A typo in the key word would make every backup unrecoverable: the set-up asks twice and
// sets nothing up when the two differ.
TEST(CliTerminalTest, TheSetUpAsksForTheKeyWordTwice) {
  ServerSpace space("zweimal");
  CliInstallation user(space);
  const std::string account = user.Tree().Path("data/") + kAccountFileName;
  {
    const auto terminal = user.StartOnTerminal(user.SetUpArgs("satz"), true);
    ASSERT_TRUE(terminal->Expect("Schlüsselwort: ")) << terminal->Screen();
    terminal->Type("Mein Wort 2026\n");
    ASSERT_TRUE(terminal->Expect("Schlüsselwort wiederholen: ")) << terminal->Screen();
    terminal->Type("Mein Wart 2026\n");
    const ProgramResult mismatch = terminal->Wait();
    EXPECT_EQ(mismatch.exitCode, 1) << mismatch.out;
    EXPECT_NE(mismatch.out.find("stimmen nicht überein"), std::string::npos) << mismatch.out;
    EXPECT_EQ(mismatch.out.find("Mein W"), std::string::npos) << "echoed: " << mismatch.out;
    EXPECT_FALSE(PathExists(account));
  }

  const auto terminal = user.StartOnTerminal(user.SetUpArgs("satz"), true);
  ASSERT_TRUE(terminal->Expect("Schlüsselwort: ")) << terminal->Screen();
  terminal->Type("Mein Wort 2026\n");
  ASSERT_TRUE(terminal->Expect("Schlüsselwort wiederholen: ")) << terminal->Screen();
  terminal->Type("Mein Wort 2026\n");
  const ProgramResult done = terminal->Wait();
  EXPECT_EQ(done.exitCode, 0) << done.out;
  EXPECT_EQ(done.out.find("Mein Wort"), std::string::npos) << "echoed: " << done.out;
  EXPECT_NE(done.out.find("quillbank-cli schluesselblatt"), std::string::npos) << done.out;
  // The index is the key word's.
  user.SetKeyWord("Mein Wort 2026");
  EXPECT_EQ(user.Run({"index-anzeigen"}).exitCode, 0);
  user.SetKeyWord("Mein Wart 2026");
  EXPECT_EQ(user.Run({"index-anzeigen"}).exitCode, 12);
}

}  // namespace
}  // namespace qb
