// The service compares the server's objects with the index once a day: a version whose
// object vanished from the server is marked missing, and its file is stored again at the
// next check, without any change of the file and without a backup command. The service
// runs on the injected clock of QUILLBANK_DIENST_TAKT (engine/service_pace.h).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/service_pace.h"
#include "support/cli_installation.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::CliInstallation;
using test::ProgramResult;
using test::ServerSpace;

// The names of the stored objects in a backup folder, sorted.
std::vector<std::string> Objects(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("kt") && name.ends_with(".swf")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// How often the log names the comparison with the server.
int ServerChecks(const std::string& log) {
  int count = 0;
  for (std::size_t at = log.find("Vergleiche die Sicherungsdateien"); at != std::string::npos;
       at = log.find("Vergleiche die Sicherungsdateien", at + 1))
    ++count;
  return count;
}

class ServiceClock {
 public:
  explicit ServiceClock(const std::string& pace) {
    setenv(tServicePace::kVariable, pace.c_str(), 1);
  }
  ~ServiceClock() { unsetenv(tServicePace::kVariable); }
};

TEST(CliServerCheckTest, AVanishedObjectIsStoredAgainByTheServiceAlone) {
  ServerSpace space("heilung");
  CliInstallation user(space);
  user.SetUp("satz");
  user.Tree().WriteFile("home/brief.txt", "Sehr geehrte Damen und Herren");
  user.Tree().WriteFile("home/liste.txt", "Milch, Brot");
  ASSERT_EQ(user.Run({"regel-neu", "--art", "sofort", user.Tree().Path("home") + "/*.*"}).exitCode,
            0);
  ASSERT_EQ(user.Run({"sichern"}).exitCode, 0);
  const std::string set = space.Folder() + "/Quillbank/satz";
  const std::vector<std::string> stored = Objects(set);
  ASSERT_EQ(stored.size(), 2u);

  // One object goes (a server's disk lost it, a user cleaned up by hand).
  std::filesystem::remove(set + "/" + stored[0]);

  // A backup command finds nothing due: the file did not change.
  const ProgramResult nothing = user.Run({"sichern"});
  ASSERT_EQ(nothing.exitCode, 0) << nothing.err;
  EXPECT_NE(nothing.out.find("Neu gesicherte Versionen: 0"), std::string::npos) << nothing.out;
  EXPECT_EQ(Objects(set).size(), 1u);

  // The service's first tick compares, marks the version missing, and its check stores the
  // file again.
  {
    const ServiceClock clock("60,2");
    const ProgramResult service = user.Run({"dienst"});
    ASSERT_EQ(service.exitCode, 0) << service.err;
  }
  const std::vector<std::string> healed = Objects(set);
  ASSERT_EQ(healed.size(), 2u);
  EXPECT_NE(healed, stored);
  const std::string log = test::ReadWholeFile(user.Tree().Path("data/logfile.txt"));
  EXPECT_NE(log.find("Vermisse Version der Datei"), std::string::npos);
  EXPECT_NE(log.find("1 Sicherungsdateien fehlen"), std::string::npos);

  // Both files restore byte for byte from the server's objects.
  const ProgramResult restored = user.Run(
      {"wiederherstellen", user.Tree().Path("home"), "--als", user.Tree().Path("zurueck")});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(test::ReadWholeFile(user.Tree().Path("zurueck/brief.txt")),
            "Sehr geehrte Damen und Herren");
  EXPECT_EQ(test::ReadWholeFile(user.Tree().Path("zurueck/liste.txt")), "Milch, Brot");
}

TEST(CliServerCheckTest, TheServiceListsTheServerOnceADay) {
  ServerSpace space("taeglich");
  CliInstallation user(space);
  user.SetUp("satz");
  user.Tree().WriteFile("home/brief.txt", "Hallo");
  ASSERT_EQ(user.Run({"regel-neu", "--art", "sofort", user.Tree().Path("home") + "/*.*"}).exitCode,
            0);
  ASSERT_EQ(user.Run({"sichern"}).exitCode, 0);
  const std::string logFile = user.Tree().Path("data/logfile.txt");
  const int before = ServerChecks(test::ReadWholeFile(logFile));

  // 60 ticks an hour apart: at the start, a day later and two days later.
  const ServiceClock clock("60,60");
  const ProgramResult service = user.Run({"dienst"});
  ASSERT_EQ(service.exitCode, 0) << service.err;
  EXPECT_EQ(ServerChecks(test::ReadWholeFile(logFile)) - before, 3);
}

}  // namespace
}  // namespace qb
