#pragma once
// Installations of the command-line program for tests, as a user makes them: each with a
// data folder, a settings file and a home folder of its own, backing up into a space of
// its own on the test's Apache (WebDAV), set up with "einrichten".

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_tree.h"
#include "support/terminal_session.h"

namespace qb::test {

// A folder below the WebDAV folder of the test's Apache, the base address of the
// installations that use it; removed with its quota answer at the end.
class ServerSpace {
 public:
  // `name`: letters, digits and "_" (made unique with the process number).
  explicit ServerSpace(const std::string& name);
  ~ServerSpace();
  ServerSpace(const ServerSpace&) = delete;
  ServerSpace& operator=(const ServerSpace&) = delete;

  std::string BaseUrl() const;
  // The folder behind it on the server's disk.
  std::string Folder() const;
  // What USERINFO answers below the base address.
  void SetQuotaAnswer(const std::string& answer) const;

 private:
  std::string name_;
};

class CliInstallation {
 public:
  // An installation on a space of the test's Apache.
  explicit CliInstallation(const ServerSpace& space) : space_(&space) {}
  // An installation on a server of the test's choice: SetUp is not for it, and the
  // password is the test's.
  explicit CliInstallation(std::string password) : password_(std::move(password)) {}

  TempTree& Tree() { return tree_; }
  const ServerSpace& Space() const { return *space_; }
  // The key word the program gets from the environment (the test key word by default).
  void SetKeyWord(std::string keyWord) { keyWord_ = std::move(keyWord); }
  // The program's arguments for this installation: --home and --config, then `args`.
  std::vector<std::string> Args(const std::vector<std::string>& args) const;
  // Runs the program with Args(args), online, with the server's password and the test key
  // word in the environment.
  ProgramResult Run(const std::vector<std::string>& args) const;
  // The same, started and not waited for.
  RunningProgram Start(const std::vector<std::string>& args) const;
  // The same on a pseudo-terminal (made by script(1)): standard input, output and error are
  // the terminal, whose output (with its control sequences) is `out`.
  ProgramResult RunOnTerminal(const std::vector<std::string>& args) const;
  // The same on a pseudo-terminal of its own, to be driven by the test; with
  // `keyWordFromTerminal` the key word is not in the environment, so the program asks for it.
  std::unique_ptr<TerminalSession> StartOnTerminal(const std::vector<std::string>& args,
                                                   bool keyWordFromTerminal = false) const;
  // The arguments of "einrichten" of a new backup set `set` on the space.
  std::vector<std::string> SetUpArgs(const std::string& set) const;
  // Whether the program counts the machine online (QUILLBANK_ONLINE; online by default).
  void SetOnline(bool online) { online_ = online; }
  // The password the program gets from the environment (the server's by default).
  void SetPassword(std::string password) { givenPassword_ = std::move(password); }

  // "einrichten" of a new backup set `set`, or with `recover` the recovery of an existing
  // one; raises std::runtime_error when it fails.
  void SetUp(const std::string& set, bool recover = false) const;

 private:
  void PrepareEnvironment() const;

  const ServerSpace* space_ = nullptr;
  std::string password_;
  std::string keyWord_;
  std::string givenPassword_;
  bool online_ = true;
  TempTree tree_;
};

// Every file below `folder` (relative path and content), sorted by path.
std::vector<std::pair<std::string, std::string>> FolderContents(const std::string& folder);

}  // namespace qb::test
