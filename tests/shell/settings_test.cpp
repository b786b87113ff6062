/*
 * Tests tSettingsStore, which keeps registry-style keys and values in a text file in the .reg
 * export format and writes desktop autostart entries into a folder. SettingsTest gives each test a
 * store on a file and folder inside a temporary tree, with both keys set to the program's key. The
 * tests check typed reads and their defaults, the exact file text after writes, and that changes
 * made by one store or process are seen by another. They also cover the table of named settings
 * with its defaults and ranges, the process-wide store behind Settings() and the free functions
 * that use it, autostart files, and the CanWriteSystem probe.
 */
#include "shell/core/settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

// Every registry file begins with this header and a blank line, in what is read and in what is
// written.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00\n\n";
// The section line of kProgramRegKey under HKEY_LOCAL_MACHINE, as the store writes it.
constexpr const char* kKtxLine = "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX]\n";

// Retries waitpid until it reports the child, then gives the exit status, or 128 plus the signal
// number when a signal ended the child.
int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A store on a registry file and an autostart folder in a temporary tree, pointed at the
// program's key as the program does at start.
class SettingsTest : public ::testing::Test {
 protected:
  // Neither the file nor the folder needs to exist yet; base and sub key both point at the program
  // key, which unqualified names in the tests rely on.
  SettingsTest() : store(tree.Path("config/registry.reg"), tree.Path("autostart")) {
    store.SetKeys(kProgramRegKey, kProgramRegKey);
  }
  void WriteRegistry(const std::string& text) { tree.WriteFile("config/registry.reg", text); }
  std::string RegistryText() const { return test::ReadWholeFile(store.RegistryFile()); }

  test::TempTree tree;
  tSettingsStore store;
};

// ---- typed reads ----

enum class tReadKind { Integer, Bool, String };

struct ReadCase {
  const char* label;
  std::string file;  // the registry file's text
  tReadKind kind;
  const char* name;
  std::string fallback;  // the default: a number for Integer and Bool ("0"/"1")
  std::string expected;  // the result, written the same way
};

// A file with the header and the program key's section, followed by the given value lines.
std::string Ktx(const std::string& lines) {
  return std::string(kHeader) + kKtxLine + lines;
}

class TypedReadTest : public SettingsTest, public ::testing::WithParamInterface<ReadCase> {};

// A stored value counts only when its type matches the read: a string read as an integer, or a
// DWORD read as a string, yields the default.
TEST_P(TypedReadTest, GivesTheValueOfItsTypeOrTheDefault) {
  const ReadCase& c = GetParam();
  WriteRegistry(c.file);
  switch (c.kind) {
    case tReadKind::Integer:
      EXPECT_EQ(store.ReadInteger(c.name, std::stoi(c.fallback)), std::stoi(c.expected));
      break;
    case tReadKind::Bool:
      // Only DWORD 0 or 1 reads as a bool; any other number, and any string, gives the default.
      EXPECT_EQ(store.ReadBool(c.name, c.fallback == "1"), c.expected == "1");
      break;
    case tReadKind::String:
      EXPECT_EQ(store.ReadString(c.name, c.fallback), c.expected);
      break;
  }
}

std::string Utf8Cut() {
  // "ä" is two bytes; the one that would straddle byte 2047 is left out whole.
  return std::string(2046, 'a') + "\xC3\xA4" + std::string(10, 'b');
}

// ffffffff reads as -1 (signed 32 bits), and plain ReadInteger applies no range, so 99 comes back.
// Hive and key must both match, while value names match without case. An empty string is a value,
// not a missing one. Strings are cut to 2047 bytes without splitting a UTF-8 character. @ names
// the default value, not a value named "@". A backslash in a name selects a subkey. An unclosed
// quote makes the file unreadable.
INSTANTIATE_TEST_SUITE_P(
    Table, TypedReadTest,
    ::testing::Values(
        ReadCase{"Dword", Ktx("\"Dateiversionen\"=dword:00000011\n"), tReadKind::Integer,
                 "Dateiversionen", "5", "17"},
        ReadCase{"DwordAllBitsIsMinusOne", Ktx("\"X\"=dword:ffffffff\n"), tReadKind::Integer, "X",
                 "5", "-1"},
        ReadCase{"DwordOutsideTheDialogRange", Ktx("\"Sicherungstoleranz\"=dword:00000063\n"),
                 tReadKind::Integer, "Sicherungstoleranz", "3", "99"},
        ReadCase{"StringWhereDwordExpected", Ktx("\"Dateiversionen\"=\"17\"\n"), tReadKind::Integer,
                 "Dateiversionen", "5", "5"},
        ReadCase{"MissingKey",
                 std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\Software\\Anders]\n" +
                     "\"X\"=dword:00000001\n",
                 tReadKind::Integer, "X", "8", "8"},
        ReadCase{"MissingValue", Ktx("\"Y\"=dword:00000001\n"), tReadKind::Integer, "X", "8", "8"},
        ReadCase{"OtherHiveIsAnotherKey",
                 std::string(kHeader) + "[HKEY_CURRENT_USER\\Software\\Orvane\\KTX]\n" +
                     "\"X\"=dword:00000001\n",
                 tReadKind::Integer, "X", "8", "8"},
        ReadCase{"NameWithoutCase", Ktx("\"TrayIcon\"=dword:00000000\n"), tReadKind::Bool,
                 "trayicon", "1", "0"},
        ReadCase{"BoolOne", Ktx("\"WebDAV\"=dword:00000001\n"), tReadKind::Bool, "WebDAV", "0",
                 "1"},
        ReadCase{"BoolSevenGivesTheDefaultTrue", Ktx("\"TrayIcon\"=dword:00000007\n"),
                 tReadKind::Bool, "TrayIcon", "1", "1"},
        ReadCase{"BoolSevenGivesTheDefaultFalse", Ktx("\"TrayIcon\"=dword:00000007\n"),
                 tReadKind::Bool, "TrayIcon", "0", "0"},
        ReadCase{"BoolFromString", Ktx("\"TrayIcon\"=\"0\"\n"), tReadKind::Bool, "TrayIcon", "1",
                 "1"},
        ReadCase{"String", Ktx("\"Sprache\"=\"eng\"\n"), tReadKind::String, "Sprache", "ger",
                 "eng"},
        ReadCase{"EmptyStringIsNotTheDefault", Ktx("\"Sprache\"=\"\"\n"), tReadKind::String,
                 "Sprache", "ger", ""},
        ReadCase{"DwordWhereStringExpected", Ktx("\"Sprache\"=dword:00000001\n"), tReadKind::String,
                 "Sprache", "ger", "ger"},
        ReadCase{"LongStringIsCut", Ktx("\"Lang\"=\"" + std::string(3000, 'x') + "\"\n"),
                 tReadKind::String, "Lang", "", std::string(2047, 'x')},
        ReadCase{"CutKeepsCharactersWhole", Ktx("\"Lang\"=\"" + Utf8Cut() + "\"\n"),
                 tReadKind::String, "Lang", "", std::string(2046, 'a')},
        ReadCase{"AtIsTheDefaultValue", Ktx("@=\"standard\"\n\"@\"=\"nicht\"\n"), tReadKind::String,
                 "@", "", "standard"},
        ReadCase{"BackslashNameLeadsToASubKey",
                 Ktx("\"b\"=\"oben\"\n") + "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX\\a]\n" +
                     "\"b\"=\"unten\"\n",
                 tReadKind::String, "a\\b", "", "unten"},
        ReadCase{"BrokenFile", Ktx("\"Sprache\"=\"eng\n"), tReadKind::String, "Sprache", "ger",
                 "ger"}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return param.param.label; });

// ---- writes ----

TEST_F(SettingsTest, WritesAreReadBackByASecondStore) {
  ASSERT_TRUE(store.WriteInteger("Zahl", -1));
  ASSERT_TRUE(store.WriteBool("An", true));
  ASSERT_TRUE(store.WriteBool("Aus", false));
  ASSERT_TRUE(store.WriteString("Text", "zwei\nZeilen \"zitiert\" C:\\"));
  // Each write reaches the file at once, in this exact layout: DWORDs as eight lowercase hex
  // digits, and strings with newline, quote and backslash escaped.
  EXPECT_EQ(RegistryText(), Ktx("\"Zahl\"=dword:ffffffff\n"
                                "\"An\"=dword:00000001\n"
                                "\"Aus\"=dword:00000000\n"
                                "\"Text\"=\"zwei\\nZeilen \\\"zitiert\\\" C:\\\\\"\n"));

  // A second store on the same file turns the escapes back into the original text.
  tSettingsStore second(store.RegistryFile(), tree.Path("autostart"));
  second.SetKeys(kProgramRegKey, kProgramRegKey);
  EXPECT_EQ(second.ReadInteger("Zahl", 0), -1);
  EXPECT_TRUE(second.ReadBool("An", false));
  EXPECT_FALSE(second.ReadBool("Aus", true));
  EXPECT_EQ(second.ReadString("Text", ""), "zwei\nZeilen \"zitiert\" C:\\");

  // The name is found without case, and the first store then misses the value, so reads are not
  // served from an old copy.
  ASSERT_TRUE(second.DeleteValue("zahl"));
  EXPECT_EQ(store.ReadInteger("Zahl", 4), 4);
}

TEST_F(SettingsTest, AnotherProcessReadsWhatWasWrittenAndWritesBack) {
  ASSERT_TRUE(store.Write(kDateiversionen, 17));
  // Read once here: what this store keeps must not hide the other process's change.
  EXPECT_EQ(store.Read(kSprache), "ger");
  // The child opens its own store, writes Sprache and exits with the DWORD it reads back. Exit
  // code 17 proves it saw the parent's write, and the parent's read afterwards proves the reverse.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    tSettingsStore child(store.RegistryFile(), tree.Path("autostart"));
    child.SetKeys(kProgramRegKey, kProgramRegKey);
    const bool written = child.Write(kSprache, "fra");
    // _exit skips atexit handlers and static destructors in the child; 99 marks a failed write.
    _exit(written ? child.Read(kDateiversionen) : 99);
  }
  EXPECT_EQ(WaitFor(pid), 17);
  EXPECT_EQ(store.Read(kSprache), "fra");
}

TEST_F(SettingsTest, SetKeysRemovesOuterBackslashesAndNamesMayLeadDeeper) {
  tSettingsStore fresh(tree.Path("fresh.reg"), tree.Path("autostart"));
  // A store starts on built-in keys until SetKeys is called.
  EXPECT_EQ(fresh.BaseKey(), "Software\\Mirabol\\Reghdl");
  EXPECT_EQ(fresh.SubKey(), "Software\\Mirabol\\Reghdl");
  ASSERT_TRUE(fresh.WriteInteger("Anfang", 1));

  // SetKeys strips every leading and trailing backslash from both keys.
  fresh.SetKeys("\\\\Software\\Orvane\\KTX\\", "\\Software\\Orvane\\KTX\\Unter\\\\");
  EXPECT_EQ(fresh.BaseKey(), "Software\\Orvane\\KTX");
  EXPECT_EQ(fresh.SubKey(), "Software\\Orvane\\KTX\\Unter");
  // Writes go below the sub key, and the backslash in the name puts b into a subkey a. Sections
  // appear in order of first use, separated by a blank line, and @ writes the @= line.
  ASSERT_TRUE(fresh.WriteInteger("a\\b", 5));
  ASSERT_TRUE(fresh.WriteString("@", "standard"));
  EXPECT_EQ(test::ReadWholeFile(tree.Path("fresh.reg")),
            std::string(kHeader) +
                "[HKEY_LOCAL_MACHINE\\Software\\Mirabol\\Reghdl]\n"
                "\"Anfang\"=dword:00000001\n\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX\\Unter\\a]\n"
                "\"b\"=dword:00000005\n\n"
                "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX\\Unter]\n"
                "@=\"standard\"\n");
  // Subkey and value names both match without case.
  EXPECT_EQ(fresh.ReadInteger("A\\B", 0), 5);
}

TEST_F(SettingsTest, ValuesOfOtherHivesAndKeys) {
  const char* update = "software\\Tarnwick\\update\\quillbank";
  // These overloads address any hive and key; the section keeps the key's spelling as given.
  ASSERT_TRUE(store.WriteInteger(tRegHive::CurrentUser, update, "Status", 0));
  ASSERT_TRUE(store.WriteString(tRegHive::CurrentUser, update, "Version", "0.1"));
  EXPECT_EQ(RegistryText(), std::string(kHeader) +
                                "[HKEY_CURRENT_USER\\software\\Tarnwick\\update\\quillbank]\n"
                                "\"Status\"=dword:00000000\n"
                                "\"Version\"=\"0.1\"\n");
  // Key paths match without case, but the same key under another hive, or a name under the program
  // key, does not see these values.
  EXPECT_EQ(store.ReadInteger(tRegHive::CurrentUser, "Software\\TARNWICK\\Update\\Quillbank",
                              "status", 7),
            0);
  EXPECT_EQ(store.ReadString(tRegHive::CurrentUser, update, "Version", ""), "0.1");
  EXPECT_EQ(store.ReadInteger(tRegHive::LocalMachine, update, "Status", 7), 7);
  EXPECT_EQ(store.ReadInteger("Status", 7), 7);
}

TEST_F(SettingsTest, AWriteFailsWhenTheFileCannotBeWritten) {
  tree.WriteFile("plain", "a file, not a folder");
  tSettingsStore blocked(tree.Path("plain/registry.reg"), tree.Path("autostart"));
  // The file's folder cannot be created under a regular file, so the write fails and leaves
  // nothing for the read to find.
  EXPECT_FALSE(blocked.WriteInteger("X", 1));
  EXPECT_EQ(blocked.ReadInteger("X", 3), 3);
}

// ---- the settings table ----

struct DefaultsCase {
  const char* label;
  const char* file;  // nullptr: no file
};

class TableDefaultsTest : public SettingsTest,
                          public ::testing::WithParamInterface<DefaultsCase> {};

// Every table setting has a built-in default, used when the file is missing, empty or unreadable.
TEST_P(TableDefaultsTest, AreReadWithoutStoredValues) {
  if (GetParam().file) WriteRegistry(GetParam().file);
  EXPECT_EQ(store.Read(kSicherungstoleranz), 3);
  EXPECT_EQ(store.Read(kDateiversionen), 5);
  EXPECT_EQ(store.Read(kUeberwachung), 2);
  EXPECT_TRUE(store.Read(kStartAuto));
  EXPECT_TRUE(store.Read(kTrayIcon));
  EXPECT_TRUE(store.Read(kWebDAV));
  EXPECT_FALSE(store.Read(kIndexFileChanged));
  EXPECT_FALSE(store.Read(kShowBanner));
  EXPECT_EQ(store.Read(kSprache), "ger");
  EXPECT_EQ(store.Read(kWebDAVBasis), "https://webdav.example.invalid/");
  EXPECT_EQ(store.Read(kLocatorHost2), "locator2.example.invalid");
  EXPECT_EQ(store.Read(kUpdateBasis), "https://update.example.invalid/quillbank/");
  EXPECT_EQ(store.Read(kFTPServer), "");
}

// The broken file has a nine-digit DWORD, which spoils the whole file, so even the valid Sprache
// line is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, TableDefaultsTest,
    ::testing::Values(DefaultsCase{"MissingFile", nullptr}, DefaultsCase{"EmptyFile", ""},
                      DefaultsCase{"BrokenFile",
                                   "Windows Registry Editor Version 5.00\n\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX]\n"
                                   "\"Sicherungstoleranz\"=dword:000000001\n"
                                   "\"Sprache\"=\"eng\"\n"}),
    [](const ::testing::TestParamInfo<DefaultsCase>& param) { return param.param.label; });

TEST_F(SettingsTest, TableSettingsAreWrittenUnderTheirNames) {
  // Table writes use each setting's own name and type: 25 as DWORD 00000019, a bool as DWORD 0,
  // and text as a string, appended in order of writing.
  ASSERT_TRUE(store.Write(kSicherungstoleranz, 25));
  ASSERT_TRUE(store.Write(kStartMinimieren, false));
  ASSERT_TRUE(store.Write(kFTPServer, "ftp.example.invalid:2121"));
  EXPECT_EQ(RegistryText(), Ktx("\"Sicherungstoleranz\"=dword:00000019\n"
                                "\"StartMinimieren\"=dword:00000000\n"
                                "\"FTPServer\"=\"ftp.example.invalid:2121\"\n"));
  EXPECT_EQ(store.Read(kSicherungstoleranz), 25);
  EXPECT_FALSE(store.Read(kStartMinimieren));
}

// A hand-edited number outside the table's range reads as the default.
struct RangeCase {
  const char* label;
  tDwordSetting setting;
  std::uint32_t stored;  // the DWORD in the file
  std::int32_t expected;
  // gtest prints the row by its label on failure instead of dumping the struct's bytes.
  friend void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.label; }
};

class RangeReadTest : public SettingsTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeReadTest, KeepsNumbersInTheRangeAndGivesTheDefaultOutside) {
  const RangeCase& c = GetParam();
  char line[80];
  // Built from the setting's own table name, so each row tests the value of exactly that setting;
  // %08x gives the eight hex digits the store reads.
  std::snprintf(line, sizeof line, "\"%s\"=dword:%08x\n", std::string(c.setting.Def().name).c_str(),
                c.stored);
  WriteRegistry(Ktx(line));
  EXPECT_EQ(store.Read(c.setting), c.expected);
  // The process-wide store reads the same way.
  Settings().SetRegistryFile(store.RegistryFile());
  Settings().SetKeys(kProgramRegKey, kProgramRegKey);
  const std::int32_t processWide = ReadSetting(c.setting);
  Settings().SetRegistryFile("");
  EXPECT_EQ(processWide, c.expected);
}

// Each range is checked at both ends and one step outside: 1 to 20 for versions, 1 to 30 for
// tolerance and 0 to 4 for monitoring. 0xFFFFFFFF reads as -1, below every minimum.
INSTANTIATE_TEST_SUITE_P(
    Table, RangeReadTest,
    ::testing::Values(RangeCase{"VersionsZero", kDateiversionen, 0, 5},
                      RangeCase{"VersionsMinusOne", kDateiversionen, 0xFFFFFFFF, 5},
                      RangeCase{"VersionsTwentyOne", kDateiversionen, 21, 5},
                      RangeCase{"VersionsOne", kDateiversionen, 1, 1},
                      RangeCase{"VersionsTwenty", kDateiversionen, 20, 20},
                      RangeCase{"ToleranceZero", kSicherungstoleranz, 0, 3},
                      RangeCase{"ToleranceThirtyOne", kSicherungstoleranz, 31, 3},
                      RangeCase{"ToleranceOne", kSicherungstoleranz, 1, 1},
                      RangeCase{"ToleranceThirty", kSicherungstoleranz, 30, 30},
                      RangeCase{"MonitoringMinusOne", kUeberwachung, 0xFFFFFFFF, 2},
                      RangeCase{"MonitoringFive", kUeberwachung, 5, 2},
                      RangeCase{"MonitoringZero", kUeberwachung, 0, 0},
                      RangeCase{"MonitoringFour", kUeberwachung, 4, 4}),
    [](const ::testing::TestParamInfo<RangeCase>& param) { return param.param.label; });

TEST(SettingTableTest, FindsSettingsByNameWithoutCase) {
  // The name is found without case, and the entry gives back its own spelling; choices are
  // separated by '|'.
  const tSettingDef* sprache = FindSetting("SPRACHE");
  ASSERT_NE(sprache, nullptr);
  EXPECT_EQ(sprache->name, "Sprache");
  EXPECT_EQ(sprache->type, tSettingType::String);
  EXPECT_EQ(sprache->choices, "ger|eng|fra");
  const tSettingDef* toleranz = FindSetting("sicherungstoleranz");
  ASSERT_NE(toleranz, nullptr);
  EXPECT_TRUE(toleranz->HasRange());
  EXPECT_EQ(toleranz->min, 1);
  EXPECT_EQ(toleranz->max, 30);
  EXPECT_FALSE(FindSetting("TrayIcon")->HasRange());
  EXPECT_EQ(FindSetting("Gibtsnicht"), nullptr);
  // The table's size is checked, so adding or removing a setting must change this count.
  EXPECT_EQ(AllSettings().size(), 20u);
}

// ---- the process-wide store ----

TEST(ProcessStoreTest, TheProgramsCallsUseTheProcessWideStore) {
  test::TempTree tree;
  tSettingsStore& settings = Settings();
  const std::string savedFile = settings.RegistryFile();
  const std::string savedBase = settings.BaseKey();
  const std::string savedSub = settings.SubKey();
  // The process-wide store's file and keys are saved first and restored before any result is
  // checked, so it does not stay on the temporary tree.
  settings.SetRegistryFile(tree.Path("registry.reg"));

  // RegSetKeys, the RegWrite and RegRead calls, ReadSetting and WriteSetting all act on
  // Settings().
  RegSetKeys("Software\\Orvane\\KTX", "Software\\Orvane\\KTX");
  EXPECT_TRUE(RegWriteInteger("Dateiversionen", 9));
  EXPECT_TRUE(RegWriteBool("TrayIcon", false));
  EXPECT_TRUE(RegWriteString("Sprache", "eng"));
  const int versions = RegReadInteger("Dateiversionen", 0);
  const bool tray = RegReadBool("TrayIcon", true);
  const std::string language = RegReadString("Sprache", "");
  // Tolerance is never written, so ReadSetting gives the table default of 3.
  const int tolerance = ReadSetting(kSicherungstoleranz);
  const bool written = WriteSetting(kErwModus, false);
  const bool mode = ReadSetting(kErwModus);

  settings.SetRegistryFile(savedFile);
  settings.SetKeys(savedBase, savedSub);
  EXPECT_EQ(versions, 9);
  EXPECT_FALSE(tray);
  EXPECT_EQ(language, "eng");
  EXPECT_EQ(tolerance, 3);
  EXPECT_TRUE(written);
  EXPECT_FALSE(mode);
  // The writes landed under the program key's section in this file.
  EXPECT_NE(test::ReadWholeFile(tree.Path("registry.reg")).find(kKtxLine), std::string::npos);
}

// ---- autostart ----

TEST_F(SettingsTest, AutostartEntryIsWrittenAndRemoved) {
  // An argument is quoted when it has a space or a special character, as a desktop entry's Exec
  // line needs, and '%' is doubled. Inside quotes, '"', '$' and '\' get a backslash.
  ASSERT_TRUE(store.SetAutostart(
      "Quillbank", {"/opt/Quill Bank/quillbank", "--minimiert", "50%", "a\"b$c", "C:\\x"}));
  const std::string file = tree.Path("autostart/Quillbank.desktop");
  EXPECT_EQ(store.AutostartFile("Quillbank"), file);
  // Quoted as Exec arguments are, then escaped as string values are (so a backslash of a
  // quoted argument is four).
  EXPECT_EQ(test::ReadWholeFile(file),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quillbank\n"
            "Exec=\"/opt/Quill Bank/quillbank\" --minimiert 50%% \"a\\\\\"b\\\\$c\" "
            "\"C:\\\\\\\\x\"\n"
            "X-GNOME-Autostart-enabled=true\n");
  // Exactly one file is written into the autostart folder.
  EXPECT_EQ(ListFolder(tree.Path("autostart")).size(), 1u);

  EXPECT_TRUE(store.RemoveAutostart("Quillbank"));
  EXPECT_FALSE(PathExists(file));
  // Removing an entry that is already gone still succeeds.
  EXPECT_TRUE(store.RemoveAutostart("Quillbank"));
}

TEST_F(SettingsTest, AutostartFileNamesAreMadeSafe) {
  ASSERT_TRUE(store.SetAutostart("../Mein Programm/ä", {"prog"}));
  // A leading '.' is replaced so the file is not hidden, a later '.' is kept, and '/', ' ' and
  // each byte of 'ä' become '_'. So "../Mein Programm/ä" maps to "_._Mein_Programm___", inside the
  // autostart folder.
  const std::string file = tree.Path("autostart/_._Mein_Programm___.desktop");
  EXPECT_EQ(store.AutostartFile("../Mein Programm/ä"), file);
  // The Name line keeps the original text unchanged.
  EXPECT_NE(test::ReadWholeFile(file).find("\nName=../Mein Programm/ä\n"), std::string::npos);
  EXPECT_EQ(ListFolder(tree.Path("autostart")).size(), 1u);
  EXPECT_TRUE(store.RemoveAutostart("../Mein Programm/ä"));
}

// ---- the write probe ----

class WriteProbeTest : public SettingsTest {
 protected:
  // Resets the program directory these tests change.
  void TearDown() override { SetProgramDir(""); }
  // Lists the names in the folder that start with the probe's file prefix.
  std::vector<std::string> ProbeFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const tDirEntry& entry : ListFolder(folder))
      if (entry.name.rfind("~~zudfg", 0) == 0) names.push_back(entry.name);
    return names;
  }
};

TEST_F(WriteProbeTest, SucceedsInAWritableProgramDirAndLeavesNothing) {
  SetProgramDir(tree.Path("data"));
  tree.WriteFile("data/~~zudfg1.~t~", "taken");
  // The probe passes over a name that already exists, leaves that file untouched and removes
  // everything it wrote, its autostart entry included.
  EXPECT_TRUE(store.CanWriteSystem());
  EXPECT_EQ(ProbeFiles(tree.Path("data")), std::vector<std::string>{"~~zudfg1.~t~"});
  EXPECT_EQ(test::ReadWholeFile(tree.Path("data/~~zudfg1.~t~")), "taken");
  EXPECT_TRUE(ListFolder(tree.Path("autostart")).empty());
}

TEST_F(WriteProbeTest, FailsWhenTheProgramDirCannotTakeFiles) {
  // The tests run as root, whom permissions do not stop: the program directory lies
  // inside a regular file instead.
  tree.WriteFile("plain", "x");
  SetProgramDir(tree.Path("plain/data"));
  EXPECT_FALSE(store.CanWriteSystem());
  // The probe stops at the program directory and never goes on to create the autostart folder.
  EXPECT_FALSE(PathExists(tree.Path("autostart")));
}

TEST_F(WriteProbeTest, FailsWhenTheAutostartEntryCannotBeWritten) {
  SetProgramDir(tree.Path("data"));
  tree.WriteFile("plain", "x");
  // The program directory can take files, but the autostart entry cannot be written, because its
  // folder would lie under a regular file.
  store.SetAutostartFolder(tree.Path("plain/autostart"));
  EXPECT_FALSE(store.CanWriteSystem());
  // After that failure the probe still removes its own file from the program directory.
  EXPECT_TRUE(ProbeFiles(tree.Path("data")).empty());
}

}  // namespace
}  // namespace qb
