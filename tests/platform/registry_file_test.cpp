/*
 * Tests the registry in its export text form and in a file. ParseRegistryText and RegistryText
 * must give each other back exactly, and keys and value names are found under any spelling. A
 * tRegistryFile reads the file with a state of Valid, Missing, Broken or Unreadable, and keeps a
 * broken file aside before the next write. A write goes to a private temporary file that is
 * renamed over the old one under a lock file, so parallel or killed writers leave a whole file.
 * The before-rename hook is global and lets tests look at, or kill, a write at that moment.
 */
#include "platform/registry_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

// The key path most tests write to; because lookups ignore case, other spellings of it must reach
// the same key.
constexpr const char* kKtx = "HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX";

// Only the permission bits, read with lstat so that a link is not followed; a path that cannot be
// examined gives 0, which then fails the mode expectations rather than the test run.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

// The names in a folder that begin with `prefix`.
std::vector<std::string> NamesStartingWith(const std::string& folder, const std::string& prefix) {
  // ListFolder entries whose name has `prefix` at position 0, i.e. begins with it.
  std::vector<std::string> names;
  for (const tDirEntry& entry : ListFolder(folder))
    if (entry.name.rfind(prefix, 0) == 0) names.push_back(entry.name);
  return names;
}

// Waits for a forked child; its exit code, or 128 + signal number.
int WaitFor(pid_t pid) {
  int status = 0;
  // Calls waitpid again each time it fails, until it reports the child's status.
  while (waitpid(pid, &status, 0) < 0) {
  }
  // Same numbering as a shell: a child killed by SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Every test gets a fresh temporary tree. The fixture does not make the "config" folder, so the
// first write has to create it.
class RegistryFileTest : public ::testing::Test {
 protected:
  // The hook is process-wide state, so it is cleared to keep one test's hook out of the next.
  void TearDown() override { SetRegistryBeforeRenameHook(nullptr); }
  test::TempTree tree;
  // Declared after `tree`, so the tree is already constructed when Path is called.
  std::string path = tree.Path("config/registry.reg");
};

// ---- text form ----

TEST(RegistryTextTest, ParsesTheExportFormAndWritesItBackExactly) {
  // Covers the default value written as "@" (its name is empty), the escapes \\, \" and \n, dword
  // hex, an empty string, and a key with no values, which still counts as one of the three keys.
  const std::string text =
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX]\n"
      "\"Sicherungstoleranz\"=dword:00000003\n"
      "\"Sprache\"=\"ger\"\n"
      "@=\"C:\\\\Pfad mit \\\"Zitat\\\"\\nzweite Zeile\"\n"
      "\n"
      "[HKEY_CURRENT_USER\\software\\Tarnwick\\update\\quillbank]\n"
      "\"Status\"=dword:ffffffff\n"
      "\"Leer\"=\"\"\n"
      "\n"
      "[HKEY_CURRENT_USER\\ohne\\Werte]\n";
  const auto registry = ParseRegistryText(text);
  ASSERT_TRUE(registry.has_value());
  ASSERT_EQ(registry->Keys().size(), 3u);
  EXPECT_EQ(*registry->FindValue(kKtx, "Sicherungstoleranz"),
            tRegValue::Dword("Sicherungstoleranz", 3));
  EXPECT_EQ(*registry->FindValue(kKtx, "Sprache"), tRegValue::String("Sprache", "ger"));
  EXPECT_EQ(*registry->FindValue(kKtx, ""),
            tRegValue::String("", "C:\\Pfad mit \"Zitat\"\nzweite Zeile"));
  const char* update = "HKEY_CURRENT_USER\\software\\Tarnwick\\update\\quillbank";
  // "ffffffff" is read as the full 32-bit value, without overflow or sign.
  EXPECT_EQ(registry->FindValue(update, "Status")->dword, 0xFFFFFFFFu);
  EXPECT_EQ(*registry->FindValue(update, "Leer"), tRegValue::String("Leer", ""));
  EXPECT_TRUE(registry->FindKey("HKEY_CURRENT_USER\\ohne\\Werte")->values.empty());
  // Writing back gives identical bytes, so key order, value order, spelling and the blank line
  // after the header and between keys are all kept.
  EXPECT_EQ(RegistryText(*registry), text);
}

TEST(RegistryTextTest, ValuesSurviveTheRoundTrip) {
  tRegistry registry;
  const std::string longText(200000, 'x');
  // Bytes that are not UTF-8 must come back unchanged, not replaced.
  const std::string notUtf8 = "\xFF\xFE\xC3(\x80";
  const std::vector<tRegValue> values = {
      tRegValue::String("Rückstrich\\und\"Zitat\"", "\\\\server\\share\\"),
      tRegValue::String("Zeilen", "eins\nzwei\r\ndrei\n"),
      tRegValue::String("", "Standardwert"),
      tRegValue::String("@", "ein Wert namens @"),
      tRegValue::String("Lang", longText),
      tRegValue::String("Bytes", notUtf8),
      tRegValue::String("Semikolon;[Klammer]", ";[nicht] ein Schlüssel"),
      tRegValue::Dword("Null", 0),
      tRegValue::Dword("Alle", 0xFFFFFFFF),
  };
  for (const tRegValue& value : values)
    ASSERT_TRUE(registry.SetValue(kKtx, value));
  const auto again = ParseRegistryText(RegistryText(registry));
  ASSERT_TRUE(again.has_value());
  ASSERT_EQ(again->Keys().size(), 1u);
  // Values come back in the order they were set.
  EXPECT_EQ(again->Keys()[0].values, values);
}

TEST(RegistryTextTest, KeysAndNamesCompareWithoutCaseAndKeepTheirSpelling) {
  auto registry = ParseRegistryText(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX]\n"
      "\"Sprache\"=\"ger\"\n"
      "\"TrayIcon\"=dword:00000001\n");
  ASSERT_TRUE(registry.has_value());
  EXPECT_EQ(registry->FindValue("hkey_local_machine\\SOFTWARE\\orvane\\ktx", "SPRACHE")->text,
            "ger");
  // A trailing backslash makes a different value name; it is not read as a key separator.
  EXPECT_EQ(registry->FindValue(kKtx, "Sprache\\"), nullptr);

  // Setting under another spelling replaces the value where it is; the expected text keeps the
  // first spellings of both key and name ("Sprache", not "sprache").
  ASSERT_TRUE(registry->SetValue("HKEY_LOCAL_MACHINE\\software\\ORVANE\\ktx",
                                 tRegValue::String("sprache", "eng")));
  // A name not yet present is appended after the existing values.
  ASSERT_TRUE(registry->SetValue(kKtx, tRegValue::Dword("Neu", 5)));
  EXPECT_EQ(RegistryText(*registry),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX]\n"
            "\"Sprache\"=\"eng\"\n"
            "\"TrayIcon\"=dword:00000001\n"
            "\"Neu\"=dword:00000005\n");

  // Deleting ignores case; the second delete returns false because the value is already gone.
  EXPECT_TRUE(registry->DeleteValue(kKtx, "TRAYICON"));
  EXPECT_FALSE(registry->DeleteValue(kKtx, "TrayIcon"));
  EXPECT_NE(registry->FindKey(kKtx), nullptr);
}

// A file of 40,000 values (bench/registry_file_bench measures how long it takes): every value
// is found under any spelling of its name, a value given twice keeps its first place with
// the last text, deleting one leaves the others where they were, and the text comes back
// byte for byte.
TEST(RegistryTextTest, FortyThousandValuesReadWriteAndChangeCorrectly) {
  constexpr int kValues = 40000;
  std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Viele]\n";
  for (int i = 0; i < kValues; ++i)
    text += "\"Wert" + std::to_string(i) + "\"=\"Text " + std::to_string(i) + "\"\n";
  auto registry = ParseRegistryText(text);
  ASSERT_TRUE(registry.has_value());
  ASSERT_EQ(registry->Keys().size(), 1u);
  ASSERT_EQ(registry->Keys()[0].values.size(), static_cast<std::size_t>(kValues));
  EXPECT_EQ(RegistryText(*registry), text);
  for (int i = 0; i < kValues; ++i) {
    const tRegValue* value =
        registry->FindValue("hkey_current_user\\VIELE", "WERT" + std::to_string(i));
    ASSERT_NE(value, nullptr) << i;
    ASSERT_EQ(value->text, "Text " + std::to_string(i));
  }

  // The last of a value given twice counts, in the place of the first.
  auto twice = ParseRegistryText(text + "\"wert17\"=dword:00000011\n");
  ASSERT_TRUE(twice.has_value());
  ASSERT_EQ(twice->Keys()[0].values.size(), static_cast<std::size_t>(kValues));
  EXPECT_EQ(twice->Keys()[0].values[17], tRegValue::Dword("Wert17", 17));

  // Deleting one value must leave both its neighbours and the ends findable.
  ASSERT_TRUE(registry->DeleteValue("HKEY_CURRENT_USER\\Viele", "wert20000"));
  EXPECT_EQ(registry->FindValue("HKEY_CURRENT_USER\\Viele", "Wert20000"), nullptr);
  for (int i : {0, 19999, 20001, kValues - 1}) {
    const tRegValue* value =
        registry->FindValue("HKEY_CURRENT_USER\\Viele", "Wert" + std::to_string(i));
    ASSERT_NE(value, nullptr) << i;
    EXPECT_EQ(value->text, "Text " + std::to_string(i));
  }
  // A deleted name set again is appended at the back, not put in its old place.
  ASSERT_TRUE(registry->SetValue("HKEY_CURRENT_USER\\Viele", tRegValue::Dword("Wert20000", 1)));
  EXPECT_EQ(registry->Keys()[0].values.back(), tRegValue::Dword("Wert20000", 1));
  // After the deletion every later value moved down one place, so "Wert20001" now sits at index
  // 20000 and is replaced there.
  ASSERT_TRUE(registry->SetValue("HKEY_CURRENT_USER\\Viele", tRegValue::Dword("Wert20001", 2)));
  EXPECT_EQ(registry->Keys()[0].values[20000], tRegValue::Dword("Wert20001", 2));

  // A file of them is read, and one value in it changed, well within a second (a reader that
  // searched the values read so far for each new one took 20 s).
  test::TempTree tree;
  const std::string path = tree.Path("registry.reg");
  // Puts the same 40000-value text on disk for tRegistryFile.
  ASSERT_TRUE(ReplaceFileAtomically(path, text));
  tRegistryFile file(path);
  // The timed span covers a full read and a write that changes one value.
  const auto start = std::chrono::steady_clock::now();
  const tRegistry read = file.Read();
  ASSERT_TRUE(file.SetValue("HKEY_CURRENT_USER\\Viele", tRegValue::Dword("Wert39999", 3)));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(read.Keys().size(), 1u);
  EXPECT_EQ(read.Keys()[0].values.size(), static_cast<std::size_t>(kValues));
  EXPECT_LT(elapsed, std::chrono::seconds(1));
}

TEST(RegistryTextTest, AcceptsWhatEditorsLeaveInTheFile) {
  // A byte-order mark, CR LF line ends, trailing blanks, comments, upper-case hex digits,
  // short DWORDs, a key given twice (merged) and a value given twice (the last counts).
  const auto registry = ParseRegistryText(
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "; von Hand geändert\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX]  \r\n"
      "\"A\"=dword:0000ABCD\r\n"
      "\"B\"=dword:7\r\n"
      "[HKEY_CURRENT_USER\\x]\n"
      "[hkey_local_machine\\software\\orvane\\ktx]\n"
      "\"a\"=dword:00000001\n"
      "\"C\"=\"c\"");
  ASSERT_TRUE(registry.has_value());
  ASSERT_EQ(registry->Keys().size(), 2u);
  const tRegKey& key = registry->Keys()[0];
  EXPECT_EQ(key.path, kKtx);
  // "A" keeps its first place and spelling, but the last given value counts, 1 rather than 0xABCD.
  // The short "dword:7" reads as 7. The second spelling of the first key is merged into it under
  // the first spelling, and "C" needs no final line break.
  EXPECT_EQ(key.values, (std::vector<tRegValue>{tRegValue::Dword("A", 1), tRegValue::Dword("B", 7),
                                                tRegValue::String("C", "c")}));
}

// Empty text, blank lines alone, or the header alone all parse to an empty registry, not a
// failure.
TEST(RegistryTextTest, EmptyTextsAreEmptyRegistries) {
  for (const char* text : {"", "\n\n", "Windows Registry Editor Version 5.00\n"}) {
    const auto registry = ParseRegistryText(text);
    ASSERT_TRUE(registry.has_value()) << text;
    EXPECT_TRUE(registry->Empty());
  }
  // A key path with an empty part (two backslashes in a row) is refused.
  EXPECT_FALSE(tRegistry().SetValue("HKEY_LOCAL_MACHINE\\\\doppelt", tRegValue::Dword("x", 1)));
}

TEST(RegistryTextTest, ArbitraryBytesNeverCrashTheParser) {
  // Texts made of the characters that matter to the form, and any byte. Whatever parses
  // is written back to a text that parses to the same registry.
  const std::string alphabet =
      std::string("\"\\[]@=;:\n\r abdwor0f9HKEY_") + "\xC3\xA4\xFF" + std::string(1, '\0');
  // A fixed seed makes every failing text reproducible.
  std::mt19937 random(20240517);
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    // Odd rounds start with a valid header and key, so more of the random texts get past the first
    // line and reach the value parser.
    std::string text = round % 2 ? "Windows Registry Editor Version 5.00\n[HKEY_X]\n" : "";
    const int length = std::uniform_int_distribution<int>(0, 60)(random);
    for (int i = 0; i < length; ++i) {
      // About one character in eight is any byte at all; the rest come from the form's own
      // characters.
      if (random() % 8 == 0)
        text.push_back(static_cast<char>(random() % 256));
      else
        text.push_back(alphabet[random() % alphabet.size()]);
    }
    const auto registry = ParseRegistryText(text);
    if (!registry) continue;
    ++parsed;
    const auto again = ParseRegistryText(RegistryText(*registry));
    ASSERT_TRUE(again.has_value()) << text;
    // The two written texts are compared, so the second parse must keep everything the first one
    // kept.
    ASSERT_EQ(RegistryText(*again), RegistryText(*registry)) << text;
  }
  // Makes sure the writer was exercised at least once and the round trip did not pass by parsing
  // nothing.
  EXPECT_GT(parsed, 0);
}

// ---- broken files ----

struct BrokenCase {
  // Becomes the test name through the lambda in the instantiation, so it must be usable in a test
  // name.
  const char* label;
  std::string content;
};

// The start of an executable: NUL bytes, bytes that are not UTF-8, a line break.
constexpr char kBinary[] =
    "\x7F"
    "ELF\x02\x01\x01\0\0\0\xFF\xFE\n\x80\x81[\0]\n";

// A valid file with one good value, then the given line, so that this line alone makes the file
// broken.
std::string WithKey(const std::string& line) {
  return "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX]\n"
         "\"Gut\"=dword:00000001\n" +
         line + "\n";
}

// Gives the parameterized cases the fixture's temporary tree, path and hook reset.
class BrokenFileTest : public RegistryFileTest, public ::testing::WithParamInterface<BrokenCase> {};

// A broken file reads as empty with state Broken. The first write copies it aside as
// "registry.reg.defekt-" followed by eight digits, a dash and six digits, byte for byte and with
// mode 0600, and then writes a new file.
TEST_P(BrokenFileTest, ReadsAsEmptyAndIsKeptAsideBeforeTheNextWrite) {
  const std::string& content = GetParam().content;
  EXPECT_FALSE(ParseRegistryText(content).has_value());
  tree.WriteFile("config/registry.reg", content);
  tRegistryFile file(path);
  const tRegistryLoad load = file.Load();
  EXPECT_EQ(load.state, tRegistryFileState::Broken);
  EXPECT_TRUE(load.registry.Empty());

  ASSERT_TRUE(file.SetValue(kKtx, tRegValue::Dword("Neu", 2)));
  const auto kept = NamesStartingWith(tree.Path("config"), "registry.reg.defekt-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(std::regex_match(kept[0], std::regex(R"(registry\.reg\.defekt-\d{8}-\d{6})")))
      << kept[0];
  EXPECT_EQ(test::ReadWholeFile(tree.Path("config/" + kept[0])), content);
  EXPECT_EQ(ModeOf(tree.Path("config/" + kept[0])), 0600u);

  // The new file holds the change only; the next write keeps nothing aside.
  const tRegistryLoad after = file.Load();
  ASSERT_EQ(after.state, tRegistryFileState::Valid);
  ASSERT_EQ(after.registry.Keys().size(), 1u);
  EXPECT_EQ(after.registry.Keys()[0].values, std::vector<tRegValue>{tRegValue::Dword("Neu", 2)});
  ASSERT_TRUE(file.SetValue(kKtx, tRegValue::Dword("Neu", 3)));
  // The count stays at one: a file that is now valid is not kept aside again.
  EXPECT_EQ(NamesStartingWith(tree.Path("config"), "registry.reg.defekt-").size(), 1u);
}

// DwordNineDigits shows that at most eight hex digits are accepted even though shorter forms are
// fine. UnknownEscape gives the file "\t", which is not among the accepted escapes.
// ValueBeforeAnyKey fails only because of the missing key, since "dword:1" alone is accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenFileTest,
    ::testing::Values(
        BrokenCase{"UnterminatedString", WithKey("\"Sprache\"=\"ger")},
        BrokenCase{"UnterminatedName", WithKey("\"Sprache=\"ger\"")},
        BrokenCase{"QuoteInsideString", WithKey("\"Sprache\"=\"g\"er\"")},
        BrokenCase{"UnknownEscape", WithKey("\"Pfad\"=\"C:\\temp\"")},
        BrokenCase{"GarbageLine", WithKey("Das ist keine Zeile einer Registrierung")},
        BrokenCase{"DwordNineDigits", WithKey("\"A\"=dword:000000001")},
        BrokenCase{"DwordNotHex", WithKey("\"A\"=dword:0000000g")},
        BrokenCase{"DwordEmpty", WithKey("\"A\"=dword:")},
        BrokenCase{"OtherType", WithKey("\"A\"=hex:01,02")},
        BrokenCase{"DeletionLine", WithKey("\"A\"=-")},
        BrokenCase{"KeyDeletion", WithKey("[-HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX]")},
        BrokenCase{"KeyNotClosed", WithKey("[HKEY_LOCAL_MACHINE\\Software")},
        BrokenCase{"EmptyKeyPart", WithKey("[HKEY_LOCAL_MACHINE\\\\Software]")},
        BrokenCase{"ValueBeforeAnyKey", "Windows Registry Editor Version 5.00\n\"A\"=dword:1\n"},
        BrokenCase{"HeaderNotFirst", WithKey("Windows Registry Editor Version 5.00")},
        BrokenCase{"BinaryGarbage", std::string(kBinary, sizeof kBinary - 1)}),
    [](const ::testing::TestParamInfo<BrokenCase>& param) { return param.param.label; });

// A missing file is a normal state, not an error, and it reads as empty.
TEST_F(RegistryFileTest, MissingAndUnreadableFilesReadAsEmpty) {
  tRegistryFile missing(path);
  EXPECT_EQ(missing.Load().state, tRegistryFileState::Missing);
  EXPECT_TRUE(missing.Read().Empty());

  // A folder where the file should be cannot be read, and is never replaced.
  tree.MakeFolder("config/registry.reg");
  tRegistryFile folder(path);
  EXPECT_EQ(folder.Load().state, tRegistryFileState::Unreadable);
  EXPECT_TRUE(folder.Read().Empty());
  EXPECT_FALSE(folder.SetValue(kKtx, tRegValue::Dword("A", 1)));
  EXPECT_TRUE(IsExistingDirectory(path));
}

// ---- writing ----

unsigned recordedTempMode = 0;
// Set by the before-rename hook, which receives the temporary file's path while that file still
// exists.
std::string recordedTempPath;
void RecordTempMode(const std::string& tempPath) {
  recordedTempPath = tempPath;
  recordedTempMode = ModeOf(tempPath);
}

// One write creates the folder with 0700 and the file and the ".lock" beside it with 0600. The
// temporary file, named path + ".tmp-" and something more, already has 0600 before the rename and
// is gone after it.
TEST_F(RegistryFileTest, AWriteCreatesFolderFileAndLockPrivately) {
  SetRegistryBeforeRenameHook(&RecordTempMode);
  tRegistryFile file(path);
  ASSERT_TRUE(file.SetValue(kKtx, tRegValue::String("Sprache", "ger")));
  EXPECT_EQ(ModeOf(tree.Path("config")), 0700u);
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(path + ".lock"), 0600u);
  EXPECT_EQ(recordedTempMode, 0600u);
  EXPECT_EQ(recordedTempPath.rfind(path + ".tmp-", 0), 0u) << recordedTempPath;
  EXPECT_FALSE(PathExists(recordedTempPath));
  EXPECT_EQ(test::ReadWholeFile(path),
            "Windows Registry Editor Version 5.00\n\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX]\n"
            "\"Sprache\"=\"ger\"\n");

  ASSERT_TRUE(file.DeleteValue(kKtx, "sprache"));
  EXPECT_EQ(file.Read().FindValue(kKtx, "Sprache"), nullptr);
  // Unlike tRegistry::DeleteValue, deleting a value that is absent from the file still reports
  // success.
  EXPECT_TRUE(file.DeleteValue(kKtx, "Sprache"));
  // A key path starting with "-" (the deletion form of the text) is refused.
  EXPECT_FALSE(file.SetValue("-HKEY_LOCAL_MACHINE\\x", tRegValue::Dword("A", 1)));
}

// Each object writes after another has written; the expected values show that a write starts from
// the file's current content, not from what that object saw before.
TEST_F(RegistryFileTest, AWriteKeepsWhatOthersWroteSinceTheLastRead) {
  tRegistryFile first(path);
  tRegistryFile second(path);
  ASSERT_TRUE(first.SetValue(kKtx, tRegValue::Dword("A", 1)));
  ASSERT_TRUE(second.SetValue(kKtx, tRegValue::Dword("B", 2)));
  ASSERT_TRUE(first.SetValue(kKtx, tRegValue::Dword("C", 3)));
  EXPECT_EQ(first.Read().Keys()[0].values,
            (std::vector<tRegValue>{tRegValue::Dword("A", 1), tRegValue::Dword("B", 2),
                                    tRegValue::Dword("C", 3)}));
}

TEST_F(RegistryFileTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerProcess = 200;
  std::vector<pid_t> children;
  for (int process = 0; process < 2; ++process) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      tRegistryFile file(path);
      bool ok = true;
      for (int i = 0; i < kPerProcess; ++i) {
        const std::string name = "p" + std::to_string(process) + "-" + std::to_string(i);
        // SetValue is evaluated before `ok`, so one failure does not stop the later writes.
        ok = file.SetValue(kKtx, tRegValue::Dword(name, static_cast<std::uint32_t>(i))) && ok;
      }
      // _exit leaves the child without running the test framework's exit handlers, and reports any
      // failed write as status 1.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children)
    EXPECT_EQ(WaitFor(pid), 0);

  const tRegistryLoad load = tRegistryFile(path).Load();
  ASSERT_EQ(load.state, tRegistryFileState::Valid);
  ASSERT_EQ(load.registry.Keys().size(), 1u);
  // All 2 × 200 = 400 writes must have reached the file.
  EXPECT_EQ(load.registry.Keys()[0].values.size(), 2u * kPerProcess);
  for (int process = 0; process < 2; ++process) {
    for (int i = 0; i < kPerProcess; ++i) {
      const std::string name = "p" + std::to_string(process) + "-" + std::to_string(i);
      const tRegValue* value = load.registry.FindValue(kKtx, name);
      ASSERT_NE(value, nullptr) << name;
      EXPECT_EQ(value->dword, static_cast<std::uint32_t>(i));
    }
  }
  // No temporary file may be left by writers that finished normally.
  EXPECT_TRUE(NamesStartingWith(tree.Path("config"), "registry.reg.tmp-").empty());
}

// Used as the before-rename hook: kills the writer after its temporary file is complete but before
// it replaces the real file.
void KillThisProcess(const std::string&) {
  raise(SIGKILL);
}

TEST_F(RegistryFileTest, AWriterKilledBeforeTheRenameLeavesTheOldFile) {
  tRegistryFile file(path);
  ASSERT_TRUE(file.SetValue(kKtx, tRegValue::Dword("Alt", 1)));
  const std::string before = test::ReadWholeFile(path);

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The hook is set only in the child's copy of the process, so the parent's writes stay
  // unaffected.
  if (pid == 0) {
    SetRegistryBeforeRenameHook(&KillThisProcess);
    tRegistryFile(path).SetValue(kKtx, tRegValue::Dword("Neu", 2));
    _exit(0);
  }
  EXPECT_EQ(WaitFor(pid), 128 + SIGKILL);

  EXPECT_EQ(test::ReadWholeFile(path), before);
  EXPECT_EQ(file.Load().state, tRegistryFileState::Valid);
  // The dead writer's full temporary file is still there; the next writer, who gets the
  // lock the dead one held, removes it.
  const auto leftovers = NamesStartingWith(tree.Path("config"), "registry.reg.tmp-");
  ASSERT_EQ(leftovers.size(), 1u);
  EXPECT_NE(test::ReadWholeFile(tree.Path("config/" + leftovers[0])).find("\"Neu\""),
            std::string::npos);

  // This write takes the lock and removes the dead writer's temporary file. "Neu" never reaches
  // the file, and because the old file was valid nothing is kept aside.
  ASSERT_TRUE(file.SetValue(kKtx, tRegValue::Dword("Danach", 3)));
  const tRegistry after = file.Read();
  EXPECT_NE(after.FindValue(kKtx, "Alt"), nullptr);
  EXPECT_EQ(after.FindValue(kKtx, "Neu"), nullptr);
  EXPECT_NE(after.FindValue(kKtx, "Danach"), nullptr);
  EXPECT_TRUE(NamesStartingWith(tree.Path("config"), "registry.reg.tmp-").empty());
  EXPECT_TRUE(NamesStartingWith(tree.Path("config"), "registry.reg.defekt-").empty());
}

TEST_F(RegistryFileTest, AWriterKilledAtAnyMomentLeavesAWholeFile) {
  // The writer adds v0, v1, ... one write each until it is killed somewhere; the file then
  // holds exactly the values of the writes that were complete.
  tRegistryFile file(path);
  ASSERT_TRUE(file.SetValue(kKtx, tRegValue::Dword("Start", 0)));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    tRegistryFile writer(path);
    // Writes until it is killed and never returns into the test framework.
    for (std::uint32_t i = 0;; ++i)
      writer.SetValue(kKtx, tRegValue::Dword("v" + std::to_string(i), i));
  }
  // Gives the child time for some writes, so the kill lands at an arbitrary point.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  EXPECT_EQ(WaitFor(pid), 128 + SIGKILL);

  const tRegistryLoad load = file.Load();
  ASSERT_EQ(load.state, tRegistryFileState::Valid);
  const auto& values = load.registry.Keys()[0].values;
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values[0], tRegValue::Dword("Start", 0));
  // Index i must hold "v" i−1 with value i−1: a complete file with no gaps.
  for (std::size_t i = 1; i < values.size(); ++i)
    EXPECT_EQ(values[i],
              tRegValue::Dword("v" + std::to_string(i - 1), static_cast<std::uint32_t>(i - 1)));

  ASSERT_TRUE(file.SetValue(kKtx, tRegValue::Dword("Danach", 1)));
  // The next write adds exactly one value and removes any temporary file the killed writer left.
  EXPECT_EQ(file.Read().Keys()[0].values.size(), values.size() + 1);
  EXPECT_TRUE(NamesStartingWith(tree.Path("config"), "registry.reg.tmp-").empty());
}

// ---- where the file is ----

struct EnvironmentCase {
  const char* config;  // QUILLBANK_CONFIG, nullptr: unset
  const char* xdg;     // XDG_CONFIG_HOME, nullptr: unset
  // The value HOME gets; never unset in the table.
  const char* home;
  // The path RegistryFileFromEnvironment must return.
  const char* expected;
};

class RegistryLocationTest : public ::testing::TestWithParam<EnvironmentCase> {
 protected:
  // Saves the three variables so that TearDown can restore them for later tests.
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The flag tells an unset variable apart from one set to the empty string.
      saved_.emplace_back(value ? value : "", value != nullptr);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (saved_[i].second)
        setenv(kNames[i], saved_[i].first.c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  // nullptr unsets the variable rather than setting it empty.
  static void Set(const char* name, const char* value) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Same order as `saved_`, which TearDown indexes in parallel.
  static constexpr const char* kNames[] = {"QUILLBANK_CONFIG", "XDG_CONFIG_HOME", "HOME"};
  std::vector<std::pair<std::string, bool>> saved_;
};

TEST_P(RegistryLocationTest, ComesFromTheEnvironment) {
  const EnvironmentCase& c = GetParam();
  Set("QUILLBANK_CONFIG", c.config);
  Set("XDG_CONFIG_HOME", c.xdg);
  Set("HOME", c.home);
  EXPECT_EQ(RegistryFileFromEnvironment(), c.expected);
}

// QUILLBANK_CONFIG wins when it is set. An empty one falls back to XDG_CONFIG_HOME, whose trailing
// slash is not doubled. With XDG_CONFIG_HOME unset or relative, the path goes below HOME/.config.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistryLocationTest,
    ::testing::Values(
        EnvironmentCase{"/etc/qb/eigene.reg", "/x", "/home/anna", "/etc/qb/eigene.reg"},
        EnvironmentCase{"", "/x/conf/", "/home/anna", "/x/conf/quillbank/registry.reg"},
        EnvironmentCase{nullptr, nullptr, "/home/anna",
                        "/home/anna/.config/quillbank/registry.reg"},
        EnvironmentCase{nullptr, "relativ", "/home/anna",
                        "/home/anna/.config/quillbank/registry.reg"}));

}  // namespace
}  // namespace qb
