#pragma once
// A data folder, settings file and autostart folder of a test's own, set up as
// "einrichten" leaves one (account file and index, here without a server), for the desktop
// program to start on: in the test's process (Enter) or as a program of its own (Args).

#include <string>
#include <utility>
#include <vector>

#include "support/temp_tree.h"

namespace qb::test {

class DesktopInstallation {
 public:
  DesktopInstallation();
  // Leaves the installation when the process is in it.
  ~DesktopInstallation();
  DesktopInstallation(const DesktopInstallation&) = delete;
  DesktopInstallation& operator=(const DesktopInstallation&) = delete;

  TempTree& Tree() { return tree_; }
  std::string DataDir() const { return tree_.Path("data"); }
  std::string RegistryFile() const { return tree_.Path("registry.reg"); }
  std::string AutostartFolder() const { return tree_.Path("autostart"); }
  std::string IndexFile() const;

  // Points this process at it: program directory, settings file, autostart folder.
  void Enter();
  void Leave();

  // Writes the account file and the index with `rules` (kind 1..6 and rule text) and one
  // stored version of each of `files`. Writes the settings of a quiet start: the window
  // shows at once ("StartMinimieren" off), no autostart entry ("StartAuto" off).
  void SetUp(const std::vector<std::pair<int, std::string>>& rules = {},
             const std::vector<std::string>& files = {});

  // The desktop program's arguments for it (--home, --config) and `more`.
  std::vector<std::string> Args(const std::vector<std::string>& more = {}) const;

 private:
  TempTree tree_;
  bool entered_ = false;
};

}  // namespace qb::test
