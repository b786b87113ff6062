#include "shell/core/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/text.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

constexpr const char* kDateStamp = R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d:)";

bool Matches(const std::string& text, const std::string& pattern) {
  return std::regex_match(text, std::regex(pattern));
}

// The lines of a log file, each with its "\r\n".
std::vector<std::string> LinesOf(const std::string& path) {
  const std::string text = test::ReadWholeFile(path);
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto end = text.find("\r\n", begin);
    if (end == std::string::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, end + 2 - begin));
    begin = end + 2;
  }
  return lines;
}

// A log that keeps what it is given, to show the prefix without a file.
class RecordingLog : public Log_TLogObject {
 public:
  RecordingLog() : Log_TLogObject(false) {}
  void WriteRaw(std::string_view text) override { written.append(text); }
  // Moves the creation time back, as if the log had been made that long ago.
  void Age(std::int64_t ms) { startTime_ -= ms; }
  std::string written;
};

class LogTest : public ::testing::Test {
 protected:
  void TearDown() override { InstallLog(nullptr); }
  test::TempTree tree;
};

// ---- rotation at start ----

struct RotationCase {
  const char* name;
  std::int32_t maxSize;
  std::int64_t fileSize;
  bool oldBackup;
  bool rotated;
};

class LogRotationTest : public LogTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(LogRotationTest, RenamesAnOversizedLogToBak) {
  const RotationCase& c = GetParam();
  const std::string path = tree.Path("logfile.txt");
  test::WriteFileOfSize(path, c.fileSize);
  if (c.oldBackup) tree.WriteFile("logfile.txt.bak", "old backup");
  {
    LogF_TFileLog log(path, c.maxSize, false, false);
    log.Log("new");
  }
  const std::string text = test::ReadWholeFile(path);
  const std::string newLine = std::string(kDateStamp) + "new\r\n";
  if (c.rotated) {
    EXPECT_EQ(std::filesystem::file_size(path + ".bak"), static_cast<std::uintmax_t>(c.fileSize));
    EXPECT_TRUE(Matches(text, newLine)) << text;
  } else {
    const auto oldSize = static_cast<std::size_t>(c.fileSize);
    ASSERT_GT(text.size(), oldSize);
    EXPECT_EQ(text.find_first_not_of('a'), oldSize);
    EXPECT_TRUE(Matches(text.substr(oldSize), newLine)) << text.substr(oldSize);
    EXPECT_EQ(test::ReadWholeFile(path + ".bak"), c.oldBackup ? "old backup" : "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogRotationTest,
    ::testing::Values(RotationCase{"AtMaximumKept", 1500000, 1500000, false, false},
                      RotationCase{"AboveMaximumRotated", 1500000, 1500001, false, true},
                      RotationCase{"OldBackupReplaced", 1500000, 1500001, true, true},
                      RotationCase{"OldBackupKeptWhenNotRotated", 1500000, 1500000, true, false},
                      RotationCase{"NoMaximum", 0, 1500001, false, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(LogTest, ProgramLogWritesDatedLinesToLogfileInTheDataDirectory) {
  test::WriteFileOfSize(tree.Path("logfile.txt"), kProgramLogMaxSize + 1);
  InstallProgramLog(tree.Root());
  Log("first");
  Log("second");
  EXPECT_EQ(std::filesystem::file_size(tree.Path("logfile.txt.bak")),
            static_cast<std::uintmax_t>(kProgramLogMaxSize + 1));
  const auto lines = LinesOf(tree.Path("logfile.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(Matches(lines[0], std::string(kDateStamp) + "first\r\n")) << lines[0];
  EXPECT_TRUE(Matches(lines[1], std::string(kDateStamp) + "second\r\n")) << lines[1];
}

TEST_F(LogTest, ALogThatGrewWhileTheProgramRanIsRotatedOnRequest) {
  InstallProgramLog(tree.Root());
  Log("first");
  EXPECT_TRUE(RotateLogIfLarge());
  EXPECT_FALSE(std::filesystem::exists(tree.Path("logfile.txt.bak")));  // still small

  // Months later: the same log has grown past its maximum.
  tree.WriteFile("logfile.txt.bak", "older backup");
  std::filesystem::resize_file(tree.Path("logfile.txt"), kProgramLogMaxSize + 1);
  EXPECT_TRUE(RotateLogIfLarge());
  Log("after");
  EXPECT_EQ(std::filesystem::file_size(tree.Path("logfile.txt.bak")),
            static_cast<std::uintmax_t>(kProgramLogMaxSize + 1));
  const auto lines = LinesOf(tree.Path("logfile.txt"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(Matches(lines[0], std::string(kDateStamp) + "after\r\n")) << lines[0];
}

TEST_F(LogTest, RotationWithoutALogOrWithAFailingOneNeverThrows) {
  EXPECT_FALSE(RotateLogIfLarge());
  // The backup name is taken by a folder that is not empty: the rename fails.
  InstallProgramLog(tree.Root());
  tree.WriteFile("logfile.txt.bak/inhalt", "x");
  std::filesystem::resize_file(tree.Path("logfile.txt"), kProgramLogMaxSize + 1);
  EXPECT_FALSE(RotateLogIfLarge());
  EXPECT_TRUE(TryLog("goes on"));
}

// ---- what a line holds ----

struct LineCase {
  const char* name;
  std::string text;
  std::string line;
};

class LogLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LogLineTest, EscapesControlCharactersAndKeepsUtf8) {
  EXPECT_EQ(LogLineText(GetParam().text), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogLineTest,
    ::testing::Values(LineCase{"Plain", "Sichere /home/anna/a.txt", "Sichere /home/anna/a.txt"},
                      LineCase{"LineFeed", "a\nb", "a\\x0Ab"},
                      LineCase{"ForgedLine", "x.txt\r\n12.12.26 15:39:29:Gelöscht",
                               "x.txt\\x0D\\x0A12.12.26 15:39:29:Gelöscht"},
                      LineCase{"TerminalEscape", "\x1b[31mrot\x1b[0m", "\\x1B[31mrot\\x1B[0m"},
                      LineCase{"TabNulAndDelete", std::string("a\tb\0c\x7f", 6),
                               "a\\x09b\\x00c\\x7F"},
                      LineCase{"Utf8Stays", "Grüße €𝄞", "Grüße €𝄞"}, LineCase{"Empty", "", ""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(LogLineLengthTest, ALongLineIsCutWithoutSplittingACharacterOrAnEscape) {
  EXPECT_EQ(LogLineText(std::string(kMaxLogLineBytes, 'a')), std::string(kMaxLogLineBytes, 'a'));
  const std::string cut = LogLineText(std::string(kMaxLogLineBytes + 1, 'a'));
  EXPECT_EQ(cut, std::string(kMaxLogLineBytes - 3, 'a') + "...");
  for (const std::string& fill : {std::string("ä"), std::string("\n"), std::string("ab\x1b")}) {
    std::string text;
    while (text.size() < 3 * kMaxLogLineBytes)
      text += fill;
    const std::string line = LogLineText(text);
    EXPECT_LE(line.size(), kMaxLogLineBytes);
    EXPECT_GE(line.size(), kMaxLogLineBytes - 6);
    ASSERT_EQ(line.substr(line.size() - 3), "...");
    const std::string kept = line.substr(0, line.size() - 3);
    const std::string whole = EscapeControlCharacters(text);
    EXPECT_EQ(kept, whole.substr(0, kept.size()));
    // Whole characters and whole escapes only.
    EXPECT_NE(static_cast<unsigned char>(whole[kept.size()]) & 0xC0, 0x80) << fill;
    const std::size_t escape = kept.rfind('\\');
    if (escape != std::string::npos) {
      EXPECT_LE(escape + 4, kept.size()) << fill;
    }
  }
}

TEST(LogExcerptTest, KeepsTheBeginningOfALongAnswer) {
  EXPECT_EQ(LogExcerpt("1048576,524288,0,0"), "1048576,524288,0,0");
  EXPECT_EQ(LogExcerpt(std::string(kMaxLoggedAnswerBytes, 'x')),
            std::string(kMaxLoggedAnswerBytes, 'x'));
  EXPECT_EQ(LogExcerpt(std::string(100000, 'x')),
            std::string(kMaxLoggedAnswerBytes, 'x') + "... (100000 Bytes)");
  // Not inside a character.
  const std::string umlauts = LogExcerpt(std::string(kMaxLoggedAnswerBytes - 1, 'x') + "äöü");
  EXPECT_EQ(umlauts, std::string(kMaxLoggedAnswerBytes - 1, 'x') + "... (305 Bytes)");
}

TEST_F(LogTest, ANameWithALineFeedAndEscapesStaysOneLineInTheFile) {
  InstallProgramLog(tree.Root());
  Log("Sichere /home/anna/x\n12.12.26 15:39:29:Gelöscht\x1b]0;T\x07.txt");
  Log("next");
  const auto lines = LinesOf(tree.Path("logfile.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(Matches(lines[0], std::string(kDateStamp) +
                                    R"(Sichere /home/anna/x\\x0A12\.12\.26 15:39:29:Gelöscht)"
                                    R"(\\x1B\]0;T\\x07\.txt)" +
                                    "\r\n"))
      << lines[0];
}

// ---- creation ----

TEST_F(LogTest, CreatesAMissingLogPrivateAndEmpty) {
  const std::string path = tree.Path("logfile.txt");
  LogF_TFileLog log(path, 0, false, false);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(LogTest, EveryLineIsInTheFileAtOnceThoughTheFileStaysOpen) {
  const std::string path = tree.Path("logfile.txt");
  LogF_TFileLog log(path, 0, false, false);
  log.Log("erste Zeile");
  EXPECT_TRUE(log.IsOpen());
  EXPECT_NE(test::ReadWholeFile(path).find("erste Zeile\r\n"), std::string::npos);
  log.Log("zweite Zeile");
  EXPECT_NE(test::ReadWholeFile(path).find("zweite Zeile\r\n"), std::string::npos);
}

TEST_F(LogTest, TruncateEmptiesAnExistingLog) {
  const std::string kept = tree.WriteFile("kept.txt", "old line\r\n");
  const std::string emptied = tree.WriteFile("emptied.txt", "old line\r\n");
  LogF_TFileLog keep(kept, 0, false, false);
  LogF_TFileLog empty(emptied, 0, false, true);
  EXPECT_EQ(test::ReadWholeFile(kept), "old line\r\n");
  EXPECT_EQ(test::ReadWholeFile(emptied), "");
}

TEST_F(LogTest, AnnouncingLogWritesCreationAndDestructionLines) {
  const std::string quiet = tree.Path("quiet.txt");
  const std::string loud = tree.Path("loud.txt");
  {
    LogF_TFileLog quietLog(quiet, 0, false, false);
    LogF_TFileLog loudLog(loud, 0, true, false);
    quietLog.Log("event");
    loudLog.Log("event");
  }
  const auto quietLines = LinesOf(quiet);
  ASSERT_EQ(quietLines.size(), 1u);
  EXPECT_TRUE(Matches(quietLines[0], std::string(kDateStamp) + "event\r\n"));

  const auto loudLines = LinesOf(loud);
  ASSERT_EQ(loudLines.size(), 3u);
  EXPECT_TRUE(Matches(loudLines[0],
                      std::string(kDateStamp) + "log object created, rtvk logfile V1\\.0\r\n"))
      << loudLines[0];
  EXPECT_TRUE(Matches(loudLines[1], std::string(kDateStamp) + "event\r\n"));
  EXPECT_TRUE(Matches(loudLines[2], std::string(kDateStamp) + "log object destroyed\r\n"))
      << loudLines[2];
}

TEST_F(LogTest, EmptyMessageGivesALineWithTheTimeStampOnly) {
  const std::string path = tree.Path("logfile.txt");
  LogF_TFileLog(path, 0, false, false).Log("");
  EXPECT_TRUE(Matches(test::ReadWholeFile(path), R"(^\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d:\r\n$)"))
      << test::ReadWholeFile(path);
}

// ---- the prefix of a line ----

struct PrefixCase {
  const char* name;
  bool lineNumbers;
  tLogTimeStamp timeStamp;
  bool memoryStatus;
  const char* prefix;
  const char* firstLine;   // pattern
  const char* secondLine;  // pattern
};

class LogPrefixTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(LogPrefixTest, BuildsThePartsInOrder) {
  const PrefixCase& c = GetParam();
  RecordingLog log;
  log.SetLineNumbers(c.lineNumbers);
  log.SetTimeStamp(c.timeStamp);
  log.SetMemoryStatus(c.memoryStatus);
  log.SetPrefix(c.prefix);
  log.Log("msg");
  const std::string first = log.written;
  log.written.clear();
  log.Log("msg");
  EXPECT_TRUE(Matches(first, c.firstLine)) << first;
  EXPECT_TRUE(Matches(log.written, c.secondLine)) << log.written;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogPrefixTest,
    ::testing::Values(
        PrefixCase{"NothingButTheText", false, tLogTimeStamp::None, false, "", "msg\r\n",
                   "msg\r\n"},
        PrefixCase{"LineNumbers", true, tLogTimeStamp::None, false, "", "    1:msg\r\n",
                   "    2:msg\r\n"},
        PrefixCase{"TimeOfDay", false, tLogTimeStamp::TimeOfDay, false, "",
                   R"(\d\d:\d\d:\d\d:msg\r\n)", R"(\d\d:\d\d:\d\d:msg\r\n)"},
        PrefixCase{"DateAndTime", false, tLogTimeStamp::DateAndTime, false, "",
                   R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d:msg\r\n)",
                   R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d:msg\r\n)"},
        PrefixCase{"Elapsed", false, tLogTimeStamp::Elapsed, false, "",
                   R"( \d\.\d\d,\d\d\d:msg\r\n)", R"( \d\.\d\d,\d\d\d:msg\r\n)"},
        PrefixCase{"MemoryStatus", false, tLogTimeStamp::None, true, "",
                   R"(SP\d+\.AL\d+\.FR\d+:msg\r\n)", R"(SP\d+\.AL\d+\.FR\d+:msg\r\n)"},
        PrefixCase{"FixedPrefix", false, tLogTimeStamp::None, false, "X", "X:msg\r\n", "X:msg\r\n"},
        PrefixCase{"AllPartsInOrder", true, tLogTimeStamp::DateAndTime, true, "X",
                   R"(    1:\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d:SP\d+\.AL\d+\.FR\d+:X:msg\r\n)",
                   R"(    2:\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d:SP\d+\.AL\d+\.FR\d+:X:msg\r\n)"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(LogElapsedTest, ShowsMinutesSecondsAndMilliseconds) {
  RecordingLog log;
  log.SetTimeStamp(tLogTimeStamp::Elapsed);
  log.Age(61000);  // 1 minute, 1 second
  log.Log("msg");
  EXPECT_TRUE(Matches(log.written, R"( 1\.01,\d\d\d:msg\r\n)")) << log.written;
}

// ---- the process-wide log and errors ----

TEST_F(LogTest, MissingLogIsReportedToTheCaller) {
  InstallLog(nullptr);
  for (auto use : {+[] { CurrentLog(); }, +[] { Log("lost"); }}) {
    try {
      use();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Zugriff auf Log-Objekt, aber kein Objekt angelegt.");
    }
  }
}

TEST_F(LogTest, InstallingReplacesAndFreesThePreviousLog) {
  InstallLog(std::make_unique<LogF_TFileLog>(tree.Path("a.txt"), 0, true, false));
  InstallLog(std::make_unique<LogF_TFileLog>(tree.Path("b.txt"), 0, false, false));
  Log("to b");
  // The first log was destroyed by the second installation.
  const auto aLines = LinesOf(tree.Path("a.txt"));
  ASSERT_EQ(aLines.size(), 2u);
  EXPECT_TRUE(Matches(aLines[1], std::string(kDateStamp) + "log object destroyed\r\n"));
  EXPECT_EQ(LinesOf(tree.Path("b.txt")).size(), 1u);
  const auto* current = dynamic_cast<const LogF_TFileLog*>(&CurrentLog());
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->FileName(), tree.Path("b.txt"));
}

TEST_F(LogTest, FileThatCannotBeCreatedFailsTheConstruction) {
  tree.WriteFile("plainfile", "x");
  EXPECT_THROW(LogF_TFileLog(tree.Path("plainfile/logfile.txt"), 0, false, false),
               std::system_error);
}

TEST_F(LogTest, LogThatIsADirectoryFailsTheWriter) {
  InstallLog(std::make_unique<LogF_TFileLog>(tree.MakeFolder("logfile.txt"), 0, false, false));
  try {
    Log("lost");
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), EISDIR);
  }
}

TEST_F(LogTest, FullDiskFailsTheWriter) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  LogF_TFileLog log("/dev/full", 0, false, false);
  try {
    log.Log("lost");
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOSPC);
  }
  EXPECT_FALSE(log.IsOpen());
}

TEST_F(LogTest, ConcurrentWritersGiveWholeLines) {
  InstallProgramLog(tree.Root());
  const std::string text = "line of a writer";
  auto writer = [&text] {
    for (int i = 0; i < 200; ++i)
      Log(text);
  };
  std::thread a(writer), b(writer);
  a.join();
  b.join();
  const auto lines = LinesOf(tree.Path("logfile.txt"));
  ASSERT_EQ(lines.size(), 400u);
  ASSERT_TRUE(Matches(lines[0], std::string(kDateStamp) + text + "\r\n")) << lines[0];
  for (const auto& line : lines)
    ASSERT_EQ(line.substr(lines[0].size() - text.size() - 3), ":" + text + "\r\n") << line;
}

}  // namespace
}  // namespace qb
