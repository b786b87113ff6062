// What the program says under faults must be true: each row of the table makes one fault as a
// user meets it, runs the command, and names a part the message must hold and one it must
// not (the wrong explanation the fault used to get).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/worker.h"
#include "platform/file_system.h"
#include "support/cli_installation.h"
#include "support/http_servers.h"
#include "support/small_file_system.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::CliInstallation;
using test::ProgramResult;
using test::RandomBytes;
using test::ServerSpace;
using test::SmallFileSystem;

enum class Fault {
  FullDataFolder,
  FullTempFolder,
  FullRestoreTarget,
  ReadOnlyDataFolder,
  DamagedKeyCheck,
  IndexCutAt21,
  LinkedTempFolder,
  ForeignTempFolder,
  SetNamedInCapitals
};

struct FaultCase {
  std::string name;
  Fault fault;
  int exitCode;
  std::string says;     // a part of what the command writes (error or output stream)
  std::string notSays;  // a part it must not write
};

// The folder of this user's temporary folders below `base`, the program's TMPDIR.
std::string UserTempFolder(const std::string& base) {
  return base + "/quillbank-" + std::to_string(geteuid());
}

// The row's name in gtest's messages instead of the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultMessageTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMessageTest, SaysWhatIsWrong) {
  const FaultCase& c = GetParam();
  ServerSpace space("fehler_" + c.name);
  CliInstallation user(space);
  std::unique_ptr<SmallFileSystem> small;
  auto mountSmall = [&small](const std::string& folder) {
    small = std::make_unique<SmallFileSystem>(folder, "1m");
    ASSERT_TRUE(small->Mounted()) << "the test mounts a small tmpfs (it needs to run as root)";
  };
  if (c.fault == Fault::FullDataFolder || c.fault == Fault::ReadOnlyDataFolder)
    mountSmall(user.Tree().MakeFolder("data"));
  user.SetUp("satz");
  const std::string home = user.Tree().Path("home");
  user.Tree().WriteFile("home/brief.txt", "Sehr geehrte Damen und Herren");
  const std::string picture = RandomBytes(300 * 1024);
  user.Tree().WriteFile("home/bild.bin", picture);
  ASSERT_EQ(user.Run({"regel-neu", "--art", "sofort", home + "/*.*"}).exitCode, 0);

  std::vector<std::string> command = {"sichern"};
  // The program's TMPDIR, when the row sets one (for the program only: the test's own
  // files stay where they are).
  std::optional<std::string> tempBase;
  const std::string data = user.Tree().Path("data");
  switch (c.fault) {
    case Fault::FullDataFolder:
      small->Fill();
      break;
    case Fault::FullTempFolder:
      mountSmall(user.Tree().MakeFolder("tmp"));
      tempBase = user.Tree().Path("tmp");
      small->Fill();
      break;
    case Fault::FullRestoreTarget:
      ASSERT_EQ(user.Run({"sichern"}).exitCode, 0);
      mountSmall(user.Tree().MakeFolder("ziel"));
      small->Fill();
      command = {"wiederherstellen", home, "--als", user.Tree().Path("ziel")};
      break;
    case Fault::ReadOnlyDataFolder:
      ASSERT_TRUE(small->MakeReadOnly());
      break;
    case Fault::DamagedKeyCheck: {
      // One bit of the key check's 7th digit flipped on the disk (the body is scrambled byte
      // by byte, so the bit flips in the digit).
      std::string file = test::ReadWholeFile(data + "/" + kAccountFileName);
      file[40] = static_cast<char>(file[40] ^ 0x80);
      ASSERT_TRUE(ReplaceFileAtomically(data + "/" + kAccountFileName, file));
      break;
    }
    case Fault::IndexCutAt21: {
      const std::string index = test::ReadWholeFile(data + "/" + kIndexFileName);
      ASSERT_TRUE(ReplaceFileAtomically(data + "/" + kIndexFileName, index.substr(0, 21)));
      break;
    }
    case Fault::LinkedTempFolder:
      tempBase = user.Tree().MakeFolder("tmp");
      std::filesystem::create_symlink(user.Tree().MakeFolder("anderswo"),
                                      UserTempFolder(*tempBase));
      break;
    case Fault::ForeignTempFolder:
      tempBase = user.Tree().MakeFolder("tmp");
      std::filesystem::create_directory(UserTempFolder(*tempBase));
      ASSERT_EQ(chown(UserTempFolder(*tempBase).c_str(), 65534, 65534), 0);
      break;
    case Fault::SetNamedInCapitals:
      ASSERT_EQ(user.Run({"sichern"}).exitCode, 0);
      break;
  }
  std::optional<ProgramResult> made;
  if (c.fault == Fault::SetNamedInCapitals) {
    // A second computer recovers the set after a loss, its name typed in capitals.
    CliInstallation second(space);
    made = second.Run({"einrichten", "--art", "webdav", "--benutzer", test::Apache().user,
                       "--adresse", space.BaseUrl(), "--backupsatz", "SATZ", "--datenrettung"});
    const ProgramResult restored = second.Run(
        {"wiederherstellen", home + "/bild.bin", "--als", second.Tree().Path("bild.bin")});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(test::ReadWholeFile(second.Tree().Path("bild.bin")), picture);
  }
  std::vector<std::string> withTemp;
  if (tempBase) withTemp = {"TMPDIR=" + *tempBase, QUILLBANK_CLI_PATH};
  const std::vector<std::string> args = user.Args(command);
  withTemp.insert(withTemp.end(), args.begin(), args.end());
  const ProgramResult result =
      made ? *made : (tempBase ? test::RunProgram("/usr/bin/env", withTemp) : user.Run(command));
  const std::string all = result.err + result.out;
  EXPECT_EQ(result.exitCode, c.exitCode) << all;
  EXPECT_NE(all.find(c.says), std::string::npos) << all;
  if (!c.notSays.empty()) {
    EXPECT_EQ(all.find(c.notSays), std::string::npos) << all;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, FaultMessageTest,
    ::testing::Values(
        FaultCase{"FullDataFolder", Fault::FullDataFolder, 1,
                  "Die Indexdatei kann nicht geschrieben werden.", "Netzwerkverbindung"},
        FaultCase{"FullTempFolder", Fault::FullTempFolder, 1,
                  "kann nicht beschrieben werden (No space left on device); die Dateien werden",
                  "Netzwerkverbindung"},
        FaultCase{"FullRestoreTarget", Fault::FullRestoreTarget, 1,
                  "Fehler beim Schreiben der Zieldatei (No space left on device)",
                  "Entkomprimieren"},
        FaultCase{"ReadOnlyDataFolder", Fault::ReadOnlyDataFolder, 1,
                  "kann nicht beschrieben werden (Read-only file system)",
                  "Ein anderes Quillbank-Programm arbeitet"},
        FaultCase{"DamagedKeyCheck", Fault::DamagedKeyCheck, 1,
                  "ist beschädigt: ihre Schlüsselprüfung ist keine gültige Prüfsumme.",
                  "Indexdatei"},
        FaultCase{"IndexCutAt21", Fault::IndexCutAt21, 1, "Die Indexdatei ist beschädigt",
                  "neueren Version"},
        FaultCase{"LinkedTempFolder", Fault::LinkedTempFolder, 1, "ist ein symbolischer Link",
                  "Netzwerkverbindung"},
        FaultCase{"ForeignTempFolder", Fault::ForeignTempFolder, 1,
                  "gehört einem anderen Benutzer (65534)", "Netzwerkverbindung"},
        FaultCase{"SetNamedInCapitals", Fault::SetNamedInCapitals, 0,
                  "Die Sicherung wurde übernommen", "keine Sicherung"}),
    [](const auto& param) { return param.param.name; });

}  // namespace
}  // namespace qb
