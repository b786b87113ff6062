// quillbank-cli as people run it every day, against the test's Apache: the main commands
// and their exit codes in one table (relative paths, options anywhere, help, a mistyped
// command), and the flows around them: browsing while the service runs a long check, the
// service leaving the data folder to other commands between its checks, a check that finds a
// removed and a changed object, a deletion whose objects the next storing run removes, a new
// password that the next run logs in with, the JSON forms read by a JSON parser, and the
// read-only commands before the set-up.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "engine/worker.h"
#include "platform/file_system.h"
#include "storage/account_file.h"
#include "support/cli_installation.h"
#include "support/fixture_http_server.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::CliInstallation;
using test::FixtureHttpServer;
using test::ProgramResult;
using test::ServerSpace;

// The working folder of the test process (and so of the programs it starts) for a while.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& folder) {
    char* old = getcwd(nullptr, 0);
    old_ = old ? old : "/";
    std::free(old);
    if (chdir(folder.c_str()) != 0) throw std::runtime_error("cannot enter " + folder);
  }
  ~WorkingFolder() {
    if (chdir(old_.c_str()) != 0) std::abort();
  }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

 private:
  std::string old_;
};

// Runs python3 on a JSON text: `check` is a Python expression over `d`, the parsed value,
// that must be true. Fails the test with the parser's complaint otherwise.
void ExpectJson(const std::string& text, const std::string& check) {
  test::TempTree scratch;
  const std::string file = scratch.WriteFile("out.json", text);
  const ProgramResult parsed = test::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import json, re, sys\n"
       "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
       "iso = lambda t: "
       "re.fullmatch(r'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d', t) "
       "is not None\n"
       "sys.exit(0 if (" +
           check + ") else 3)\n",
       file});
  EXPECT_EQ(parsed.exitCode, 0) << check << "\n" << parsed.err << "\n" << text;
}

// An installation set up on a space of its own, with a rule on home/ (and its sub-folders)
// and a first backup of three files.
class CliDailyTest : public ::testing::Test {
 protected:
  CliDailyTest() : space_("daily"), user_(space_) {}

  void SetUp() override {
    user_.SetUp("satz");
    home_ = user_.Tree().MakeFolder("home");
    brief_ = user_.Tree().WriteFile("home/brief.txt", "Sehr geehrte Damen und Herren");
    bild_ = user_.Tree().WriteFile("home/Fotos/bild.bin", test::RandomBytes(80 * 1024));
    notiz_ = user_.Tree().WriteFile("home/Fotos/notiz.txt", "Zum Bild");
    Ok({"regel-neu", "--art", "sofort", home_ + "/*/*.*"});
    Ok({"sichern"});
  }

  ProgramResult Ok(const std::vector<std::string>& args) {
    ProgramResult result = user_.Run(args);
    EXPECT_EQ(result.exitCode, 0) << args[0] << ": " << result.err;
    return result;
  }
  // The object of a file's newest version on the server's disk.
  std::string ObjectOf(const std::string& path) {
    const ProgramResult versions = Ok({"versionen", path});
    const size_t last = versions.out.rfind('\n', versions.out.size() - 2);
    const size_t from = last == std::string::npos ? 0 : last + 1;
    const std::string number = versions.out.substr(from, versions.out.find('\t', from) - from);
    return SetFolder() + "/kt" + number + ".swf";
  }
  std::string SetFolder() const { return space_.Folder() + "/Quillbank/satz"; }

  ServerSpace space_;
  CliInstallation user_;
  std::string home_, brief_, bild_, notiz_;
};

// ---- the table ----

struct CommandCase {
  std::string name;
  std::vector<std::string> args;  // "@home" stands for the home folder
  std::string in;                 // the working folder below the tree ("" for its root)
  int exitCode;
  std::string out;           // a part of the standard output
  std::string err;           // a part of the error output
  std::string made = {};     // a file (below the tree) that must exist afterwards
  bool optionsLast = false;  // --home and --config after the command's words
};

// The case's name in test output, rather than its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class CliCommandTableTest : public CliDailyTest,
                            public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CliCommandTableTest, ExitCodeAndOutput) {
  const CommandCase& c = GetParam();
  std::vector<std::string> args;
  for (std::string arg : c.args) {
    if (const auto at = arg.find("@home"); at != std::string::npos) arg.replace(at, 5, home_);
    args.push_back(arg);
  }
  const WorkingFolder in(user_.Tree().Path(c.in));
  ProgramResult result;
  if (c.optionsLast) {
    std::vector<std::string> all = args;
    const std::vector<std::string> front = user_.Args({});
    all.insert(all.end(), front.begin(), front.end());
    setenv("QUILLBANK_ONLINE", "1", 1);
    result = test::RunProgram(QUILLBANK_CLI_PATH, all);
  } else {
    result = user_.Run(args);
  }
  EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
  EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
  EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
  if (!c.made.empty()) {
    EXPECT_TRUE(PathExists(user_.Tree().Path(c.made)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliCommandTableTest,
    ::testing::Values(
        CommandCase{"ListeOfTheWorkingFolder", {"liste", "."}, "home", 0, "brief.txt\t", ""},
        CommandCase{"ListeOfTheParent", {"liste", ".."}, "home/Fotos", 0, "Fotos/\n", ""},
        CommandCase{"ListeWithoutAFolderShowsTheTop", {"liste"}, "", 0, "/\n", ""},
        CommandCase{"ListeOfAFolderNotStored",
                    {"liste", "fehlt"},
                    "home",
                    1,
                    "",
                    "/home/fehlt\" ist nicht gesichert"},
        CommandCase{"VersionenOfARelativeFile",
                    {"versionen", "Fotos/notiz.txt"},
                    "home",
                    0,
                    "\tsofort\tok\n",
                    ""},
        CommandCase{"OptionsAfterTheWords",
                    {"versionen", "brief.txt", "--json"},
                    "home",
                    0,
                    "{\"path\":",
                    ""},
        CommandCase{
            "ProgramOptionsAfterTheCommand", {"liste", "home"}, "", 0, "brief.txt", "", "", true},
        CommandCase{"WiederherstellenRelative",
                    {"wiederherstellen", "brief.txt", "--als", "zurueck/brief.txt"},
                    "home",
                    0,
                    "Wiederhergestellt: 1 Dateien",
                    "",
                    "home/zurueck/brief.txt"},
        CommandCase{"WiederherstellenOfAFolderSaysWhatItDid",
                    {"wiederherstellen", "@home/Fotos", "--als", "kopie"},
                    "",
                    0,
                    "Wiederhergestellt: 2 Dateien, 80,01 KB",
                    "",
                    "kopie/bild.bin"},
        CommandCase{"RegelNeuRelative",
                    {"regel-neu", "--art", "taeglich", "./Fotos"},
                    "home",
                    0,
                    "/home/Fotos/*.*\n",
                    ""},
        CommandCase{"RegelNeuOnAFolderThatDoesNotExist",
                    {"regel-neu", "--art", "taeglich", "./weg/"},
                    "home",
                    2,
                    "",
                    "Bitte wählen Sie einen existierenden Ordner"},
        CommandCase{"SichernWithNothingDue", {"sichern"}, "", 0, "Gesichert: 0 Dateien", ""},
        CommandCase{"KontrollierenOfAnIntactBackup",
                    {"kontrollieren", "--vollstaendig"},
                    "",
                    0,
                    "Alles stimmt überein.",
                    ""},
        CommandCase{"QuotaOfTheSpace", {"quota"}, "", 0, "Speicherplatz (Gesamt):", ""},
        CommandCase{
            "LoeschenWithoutTerminalNeedsJa", {"loeschen", "@home/brief.txt"}, "", 1, "", "--ja"},
        CommandCase{"LoeschenOfAVersionThatIsNot",
                    {"loeschen", "@home/brief.txt", "--version", "999", "--ja"},
                    "",
                    1,
                    "",
                    "keine Version 999"},
        CommandCase{"AMistypedCommand",
                    {"kontrolieren"},
                    "",
                    2,
                    "",
                    "Meinten Sie: quillbank-cli kontrollieren ?"},
        CommandCase{"AnUnknownOption",
                    {"sichern", "--gruendlich"},
                    "",
                    2,
                    "",
                    "Unbekannte Option: --gruendlich"},
        CommandCase{"ShortHelpListsOptionsAndExitCodes", {"sichern", "-h"}, "", 0, "--alle", ""},
        CommandCase{
            "HilfeOfACommand", {"hilfe", "kontrollieren"}, "", 0, "Rückgabe: 0 wenn alles", ""},
        CommandCase{"HelpOfDienstNamesSystemdAndCron",
                    {"dienst", "--hilfe"},
                    "",
                    0,
                    "*/15 * * * * quillbank-cli pruefen",
                    ""},
        CommandCase{"Version", {"--version"}, "", 0, "  (Build ", ""}),
    [](const auto& param) { return param.param.name; });

// Every command's help lists its options and its exit codes.
TEST(CliHelpTest, EveryCommandsHelpHasOptionsAndExitCodes) {
  const ProgramResult overview = test::RunProgram(QUILLBANK_CLI_PATH, {"hilfe"});
  ASSERT_EQ(overview.exitCode, 0);
  std::regex commandLine(R"(\n  ([a-z][a-z-]+) )");
  int commands = 0;
  for (auto it = std::sregex_iterator(overview.out.begin(), overview.out.end(), commandLine);
       it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    const ProgramResult help = test::RunProgram(QUILLBANK_CLI_PATH, {name, "--hilfe"});
    EXPECT_EQ(help.exitCode, 0) << name;
    EXPECT_NE(help.out.find("Optionen (an jeder Stelle):"), std::string::npos) << name;
    EXPECT_NE(help.out.find("Rückgabe: 0"), std::string::npos) << name;
    EXPECT_NE(help.out.find("--home ORDNER"), std::string::npos) << name;
    // Where the usage names an option, the options name it too.
    const std::string usage = help.out.substr(0, help.out.find('\n'));
    const std::string options = help.out.substr(help.out.find("Optionen (an jeder Stelle):"));
    std::regex option(R"(--[a-z-]+)");
    for (auto o = std::sregex_iterator(usage.begin(), usage.end(), option);
         o != std::sregex_iterator(); ++o)
      EXPECT_NE(options.find(o->str()), std::string::npos) << name << " " << o->str();
    ++commands;
  }
  EXPECT_GE(commands, 20);
}

// ---- the service and the read-only commands ----

TEST_F(CliDailyTest, BrowsingWorksWhileTheServiceRunsALongCheck) {
  std::atomic<bool> uploading = false;
  FixtureHttpServer stalling([&uploading](const FixtureHttpServer::Request& r) {
    return FixtureHttpServer::StallingUploads(r, uploading);
  });
  Ok({"einstellung", "WebDAVBasis", stalling.Url("/dav/")});
  user_.Tree().WriteFile("home/neu.txt", "neu");
  test::RunningProgram service = user_.Start({"dienst"});
  for (int i = 0; i < 3000 && !uploading; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(uploading) << "the service never began an upload";

  // The service holds the data folder; whatever only reads works all the same.
  EXPECT_NE(Ok({"liste", home_}).out.find("brief.txt\t"), std::string::npos);
  EXPECT_NE(Ok({"versionen", brief_}).out.find("\tsofort\tok"), std::string::npos);
  EXPECT_NE(Ok({"regeln"}).out.find(home_ + "/*/*.*"), std::string::npos);
  EXPECT_EQ(Ok({"index-anzeigen"}).exitCode, 0);
  // A command that writes is told that the data folder is busy.
  const ProgramResult writer = user_.Run({"regel-loeschen", "sofort", "1"});
  EXPECT_EQ(writer.exitCode, 1);
  EXPECT_NE(writer.err.find("arbeitet gerade mit dem Datenordner"), std::string::npos)
      << writer.err;

  // Stopped in the middle of a run: 143.
  service.Signal(SIGTERM);
  EXPECT_EQ(service.Wait().exitCode, 143);
}

TEST_F(CliDailyTest, TheServiceLeavesTheDataFolderToOtherCommandsBetweenItsChecks) {
  test::RunningProgram service = user_.Start({"dienst"});
  // Between two checks every command works; the first check comes at once and is short.
  // (Either the service's check or the user's run stores the new file.)
  user_.Tree().WriteFile("home/neu.txt", "vom Benutzer");
  ProgramResult stored;
  for (int i = 0; i < 50; ++i) {
    stored = user_.Run({"sichern"});
    if (stored.exitCode == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(stored.exitCode, 0) << stored.err;
  std::filesystem::remove(notiz_);
  Ok({"loeschen", notiz_, "--ja"});
  // The service's next check reads the changed index first: it neither brings the deleted
  // file back nor loses the new version when it writes the index.
  std::this_thread::sleep_for(std::chrono::milliseconds(7000));
  service.Signal(SIGTERM);
  const ProgramResult ended = service.Wait();
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(Ok({"versionen", home_ + "/neu.txt"}).exitCode, 0);
  EXPECT_EQ(user_.Run({"versionen", notiz_}).exitCode, 1);
}

// The service's questions of one absence: answered "nie", the question to go online for
// overdue files comes again once the user worked with the data folder.
TEST_F(CliDailyTest, TheServiceAsksAgainAfterTheUserWasHere) {
  // A file waiting for its first version for ten days is overdue ("sofort": 0 + 3 days).
  const std::string alt = user_.Tree().WriteFile("home/alt.txt", "lange her");
  std::filesystem::last_write_time(
      alt, std::filesystem::file_time_type::clock::now() - std::chrono::hours(240));
  user_.SetOnline(false);
  test::RunningProgram service = user_.Start({"dienst", "--online-antwort", "nie"});
  const std::string question = "Die Sicherung von Dateien ist überfällig";
  auto questions = [&service, &question] {
    const std::string err = service.ErrorSoFar();
    size_t count = 0;
    for (size_t at = err.find(question); at != std::string::npos; at = err.find(question, at + 1))
      ++count;
    return count;
  };
  auto waitFor = [&questions](size_t count) {
    for (int i = 0; i < 300 && questions() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return questions();
  };
  ASSERT_EQ(waitFor(1), 1u) << service.ErrorSoFar();

  // Answered "nie"; once the user worked with the data folder, the question comes again.
  ProgramResult changed;
  for (int i = 0; i < 50; ++i) {
    changed = user_.Run({"einstellung", "Ueberwachung", "3"});
    if (changed.exitCode == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(changed.exitCode, 0) << changed.err;
  EXPECT_EQ(waitFor(2), 2u) << service.ErrorSoFar();

  service.Signal(SIGTERM);
  const ProgramResult ended = service.Wait();
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
}

// ---- kontrollieren ----

TEST_F(CliDailyTest, KontrollierenFindsARemovedAndAChangedObject) {
  const std::string removed = ObjectOf(brief_);
  const std::string changed = ObjectOf(notiz_);
  // Another valid object in its place: it decrypts and inflates, but it is not the version.
  std::filesystem::remove(removed);
  std::filesystem::copy_file(ObjectOf(bild_), changed,
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(SetFolder() + "/kt999.swf") << "niemandes";

  // The listing alone finds the removed object and the orphan.
  ProgramResult result = user_.Run({"kontrollieren"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("Vermisse Version der Datei " + brief_), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("kt999.swf auf dem Backup-Server gehört zu keiner Version"),
            std::string::npos);
  EXPECT_EQ(result.out.find("stimmt nicht mit der Version überein"), std::string::npos);
  // The removed version is marked missing, as a run would mark it.
  EXPECT_NE(Ok({"versionen", brief_}).out.find("\t? ("), std::string::npos);

  // The full check reads every object: the changed one is found too.
  result = user_.Run({"kontrollieren", "--vollstaendig", "--json"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  ExpectJson(result.out,
             "not d['agrees'] and d['completed'] and d['full'] and d['checked'] == 2 and "
             "d['known_missing'] == 1 and "
             "sorted(f['kind'] for f in d['findings']) == ['damaged', 'orphan'] and "
             "[f['path'] for f in d['findings'] if f['kind'] == 'damaged'] == ['" +
                 notiz_ + "']");

  // The next run stores the file of the missing version again and removes the orphan.
  Ok({"sichern"});
  EXPECT_FALSE(PathExists(SetFolder() + "/kt999.swf"));
  result = user_.Run({"kontrollieren"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// ---- loeschen ----

TEST_F(CliDailyTest, LoeschenThenTheNextRunThatStoresFilesDeletesTheObjects) {
  const std::string briefObject = ObjectOf(brief_);
  user_.Tree().WriteFile("home/Fotos/notiz.txt", "Zum Bild, zweite Fassung");
  Ok({"sichern"});
  const std::string newest = ObjectOf(notiz_);
  const ProgramResult versions = Ok({"versionen", notiz_});
  const std::string first = versions.out.substr(0, versions.out.find('\t'));
  const std::string firstObject = SetFolder() + "/kt" + first + ".swf";
  ASSERT_NE(firstObject, newest);

  // Gone from the disk too: no rule stores them again.
  std::filesystem::remove(brief_);
  std::filesystem::remove(bild_);
  const std::string bildObject = ObjectOf(bild_);
  const ProgramResult file = Ok({"loeschen", brief_, "--ja"});
  EXPECT_NE(file.out.find("beim nächsten Lauf"), std::string::npos);
  Ok({"loeschen", notiz_, "--version", first, "--ja"});
  Ok({"loeschen", home_ + "/Fotos/bild.bin", "--ja"});
  EXPECT_EQ(user_.Run({"versionen", brief_}).exitCode, 1);
  EXPECT_EQ(Ok({"liste", home_ + "/Fotos"}).out.find("bild.bin"), std::string::npos);
  // Nothing leaves the server yet, not even with a run that stores nothing.
  Ok({"sichern"});
  EXPECT_TRUE(PathExists(briefObject));
  EXPECT_TRUE(PathExists(firstObject));
  EXPECT_TRUE(PathExists(bildObject));

  // A run that stores a file reorganises: the objects no version names are deleted.
  user_.Tree().WriteFile("home/neu.txt", "neu");
  Ok({"sichern"});
  EXPECT_FALSE(PathExists(briefObject));
  EXPECT_FALSE(PathExists(firstObject));
  EXPECT_FALSE(PathExists(bildObject));
  EXPECT_TRUE(PathExists(newest));
  EXPECT_EQ(Ok({"kontrollieren"}).exitCode, 0);
}

TEST_F(CliDailyTest, LoeschenOfAFolderTakesEverythingInIt) {
  std::filesystem::remove_all(home_ + "/Fotos");
  const WorkingFolder in(home_);
  EXPECT_NE(Ok({"loeschen", "Fotos", "--ja"}).out.find("mit allem darin"), std::string::npos);
  EXPECT_EQ(user_.Run({"liste", "Fotos"}).exitCode, 1);
  EXPECT_NE(Ok({"liste", "."}).out.find("brief.txt"), std::string::npos);
}

// ---- passwort ----

TEST_F(CliDailyTest, PasswortThenARunLogsIn) {
  const std::string accountFile = user_.Tree().Path("data/") + kAccountFileName;
  tAccountData account;
  ASSERT_TRUE(LoadAccountFile(accountFile, account, nullptr));
  account.password = "veraltet";
  ASSERT_TRUE(SaveAccountFile(accountFile, account, nullptr));
  user_.Tree().WriteFile("home/neu.txt", "neu");
  EXPECT_EQ(user_.Run({"sichern"}).exitCode, 1);

  // A wrong new password is refused by the server and not stored.
  user_.SetPassword("auch falsch");
  const ProgramResult refused = user_.Run({"passwort"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("nicht angenommen"), std::string::npos) << refused.err;
  ASSERT_TRUE(LoadAccountFile(accountFile, account, nullptr));
  EXPECT_EQ(account.password, "veraltet");

  user_.SetPassword("");  // the server's
  EXPECT_NE(Ok({"passwort"}).out.find("angenommen und gespeichert"), std::string::npos);
  const ProgramResult stored = user_.Run({"sichern"});
  EXPECT_EQ(stored.exitCode, 0) << stored.err;
  EXPECT_NE(stored.out.find("Neu gesicherte Versionen: 1"), std::string::npos);
}

// ---- sichern: the schedule, and --alle ----

TEST_F(CliDailyTest, SichernNamesChangedFilesNotYetDueAndAlleStoresThem) {
  const std::string bericht = user_.Tree().WriteFile("woche/bericht.txt", "erste Fassung");
  Ok({"regel-neu", "--art", "woechentlich", user_.Tree().Path("woche")});
  EXPECT_NE(Ok({"sichern"}).out.find("Neu gesicherte Versionen: 1"), std::string::npos);
  user_.Tree().WriteFile("woche/bericht.txt", "zweite, längere Fassung");
  ProgramResult result = Ok({"sichern"});
  EXPECT_NE(result.out.find("Neu gesicherte Versionen: 0"), std::string::npos);
  EXPECT_NE(result.out.find("Noch nicht fällig: 1 geänderte Dateien"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("sichern --alle"), std::string::npos);
  result = Ok({"sichern", "--alle"});
  EXPECT_NE(result.out.find("Neu gesicherte Versionen: 1"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Noch nicht fällig"), std::string::npos);
}

// ---- JSON ----

TEST_F(CliDailyTest, JsonFormsReadByAJsonParser) {
  ExpectJson(Ok({"liste", home_ + "/Fotos", "--json"}).out,
             "d['folder'] == '" + home_ +
                 "/Fotos' and d['dirs'] == [] and "
                 "sorted(f['name'] for f in d['files']) == ['bild.bin', 'notiz.txt'] and "
                 "all(type(f['latest']['size']) is int and iso(f['latest']['backup_time']) and "
                 "iso(f['latest']['file_time']) and f['versions'] == 1 for f in d['files'])");
  ExpectJson(Ok({"versionen", bild_, "--json"}).out,
             "d['path'] == '" + bild_ +
                 "' and len(d['versions']) == 1 and d['versions'][0]['size'] == 81920 and "
                 "d['versions'][0]['kind_name'] == 'sofort' and "
                 "d['versions'][0]['missing'] is False and type(d['versions'][0]['number']) is "
                 "int");
  ExpectJson(Ok({"regeln", "--json"}).out,
             "len(d) == 1 and d[0]['kind'] == 1 and d[0]['number'] == 1 and "
             "d[0]['prims'][0]['path'] == '" +
                 home_ + "' and d[0]['prims'][0]['recursive'] is True");
  ExpectJson(Ok({"quota", "--json"}).out,
             "d['known'] is True and d['total_bytes'] == 10737418240 and "
             "type(d['free_bytes']) is int and d['stored_bytes'] > 0");
  ExpectJson(Ok({"kontrollieren", "--json"}).out,
             "d['agrees'] and d['versions'] == 3 and d['objects'] == 3 and d['findings'] == [] "
             "and d['error'] is None");
}

// ---- before the set-up ----

TEST(CliBeforeSetUpTest, ReadOnlyCommandsCreateNothingAndSaySetUpIsNeeded) {
  test::TempTree tree;
  const std::string data = tree.Path("nie/angelegt");
  const std::string config = tree.Path("conf/registry.reg");
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"liste"},
                                             {"versionen", "/home/x.txt"},
                                             {"regeln", "--json"},
                                             {"quota"},
                                             {"index-anzeigen"}}) {
    std::vector<std::string> args = {"--home", data, "--config", config};
    args.insert(args.end(), command.begin(), command.end());
    setenv("QUILLBANK_SCHLUESSELWORT", "Geheimnis 2026", 1);
    const ProgramResult result = test::RunProgram(QUILLBANK_CLI_PATH, args);
    unsetenv("QUILLBANK_SCHLUESSELWORT");
    EXPECT_EQ(result.exitCode, command[0] == "index-anzeigen" ? 11 : 1) << command[0];
    if (command[0] != "index-anzeigen") {
      EXPECT_NE(result.err.find("noch nicht eingerichtet"), std::string::npos) << result.err;
    }
    EXPECT_FALSE(PathExists(tree.Path("nie"))) << command[0];
    EXPECT_FALSE(PathExists(tree.Path("conf"))) << command[0];
  }
}

}  // namespace
}  // namespace qb
