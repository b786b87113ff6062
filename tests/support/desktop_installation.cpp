/*
 * Builds a desktop installation in a temp tree of its own: data and autostart folders plus a
 * settings file. Enter points the process-wide program directory, settings file and autostart
 * folder at the tree, and Leave resets them. SetUp enters, opens a program life, fills in the
 * connection, rules and versions, saves the account file and closes. It then leaves again only
 * when the process was not in the installation before the call. The destructor leaves when still
 * entered, so later tests do not inherit this installation's settings.
 */
#include "support/desktop_installation.h"

#include <stdexcept>

#include "engine/key_chain.h"
#include "engine/program_life.h"
#include "engine/worker.h"
#include "model/regel.h"
#include "model/version_tree.h"
#include "platform/date_time.h"
#include "shell/core/host.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "support/worker_fixture.h"

namespace qb::test {

DesktopInstallation::DesktopInstallation() {
  tree_.MakeFolder("data");
  tree_.MakeFolder("autostart");
}

DesktopInstallation::~DesktopInstallation() {
  if (entered_) Leave();
}

std::string DesktopInstallation::IndexFile() const {
  return tree_.Path(std::string("data/") + kIndexFileName);
}

void DesktopInstallation::Enter() {
  SetProgramDir(DataDir());
  Settings().SetRegistryFile(RegistryFile());
  Settings().SetAutostartFolder(AutostartFolder());
  RegSetKeys(kProgramRegKey, kProgramRegKey);
  entered_ = true;
}

void DesktopInstallation::Leave() {
  InstallLog(nullptr);
  Settings().SetRegistryFile("");
  SetProgramDir("");
  entered_ = false;
}

void DesktopInstallation::SetUp(const std::vector<std::pair<int, std::string>>& rules,
                                const std::vector<std::string>& files) {
  const bool wasEntered = entered_;
  Enter();
  WriteSetting(kStartMinimieren, false);
  WriteSetting(kStartAuto, false);
  {
    tSilentHost host;
    tProgramLife life(host);
    std::string error;
    if (!life.Open(error)) throw std::runtime_error("the data folder cannot be opened: " + error);
    tQuillbankConnection& connection = life.Worker().Connection();
    connection.SetUserName("anna");
    connection.SetPassword("geheim");
    connection.SetKeyCheck(KeyCheckFromKeyWord(kTestKeyWord));
    connection.SetBackupDir("backup");
    for (const auto& [kind, text] : rules) {
      tRegel* rule = tGenericNode::NewChild<tRegel>(life.Roots().rules->Menge(kind));
      rule->SetAsText(text);
      rule->SetName("Regel " + std::to_string(kind));
    }
    // Versions are numbered from 1 in file order, and LastNumber takes the last one: two files get
    // versions 1 and 2, and LastNumber is 2.
    std::int32_t number = 0;
    for (const std::string& file : files) {
      tVerVersion& version =
          life.Roots().versions->FindOrCreateFile(file).CreateVersion(++number, 2, "00");
      version.Size = 100;
      version.StoredSize = 80;
      version.BackupTime = NowDateTime();
    }
    life.Roots().versions->LastNumber = number;
    // SaveAccountFile reports success as 1; any other value fails the setup.
    if (life.Worker().SaveAccountFile() != 1)
      throw std::runtime_error("the account file cannot be written");
    if (!life.Close(false, &error)) throw std::runtime_error(error);
  }
  if (!wasEntered) Leave();
}

std::vector<std::string> DesktopInstallation::Args(const std::vector<std::string>& more) const {
  std::vector<std::string> args = {"--home", DataDir(), "--config", RegistryFile()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace qb::test
