/*
 * Sets up installations of the command-line program for tests against the WebDAV folder of the
 * test's Apache. ServerSpace makes a folder of its own over a WebDAV connection when built, writes
 * the quota file behind its USERINFO answer, and removes both when destroyed. CliInstallation puts
 * --home and --config of its own temp tree before every argument list. Before each run it writes
 * the online flag, password and key word into this process's environment, so Run, Start and both
 * terminal variants all call PrepareEnvironment first.
 */
#include "support/cli_installation.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "engine/key_chain.h"
#include "storage/connection_webdav.h"
#include "support/http_servers.h"
#include "support/worker_fixture.h"

namespace qb::test {

// The process number keeps spaces of test processes running side by side apart: name "sync" in
// process 4711 gives "sync_4711".
ServerSpace::ServerSpace(const std::string& name) : name_(name + "_" + std::to_string(getpid())) {
  tQuillbankConnectionWebDAV root(nullptr);
  root.SetUserName(Apache().user);
  root.SetPassword(Apache().password);
  root.Connect(Apache().davUrl, false, false, false);
  // Throwing from the constructor means the destructor never runs, so nothing is removed for a
  // space that was never made.
  if (root.MakeDir(name_, "") != crOk)
    throw std::runtime_error("cannot make " + name_ + ": " + root.GetLastText());
  // 10 GB of space, 100 GB of traffic a month.
  SetQuotaAnswer("10737418240,0,107374182400,0");
}

ServerSpace::~ServerSpace() {
  // The error_code overloads keep the destructor from throwing when the folder or quota file is
  // already gone.
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  std::filesystem::remove(Apache().quotaDir + "/" + name_ + ".txt", ignored);
}

std::string ServerSpace::BaseUrl() const {
  return Apache().davUrl + name_ + "/";
}

std::string ServerSpace::Folder() const {
  return Apache().davRoot + "/" + name_;
}

void ServerSpace::SetQuotaAnswer(const std::string& answer) const {
  const std::string file = Apache().quotaDir + "/" + name_ + ".txt";
  // The stream truncates the file, so each call replaces the earlier answer rather than adding to
  // it.
  std::ofstream(file) << answer;
  // 0644 lets users other than the test's own read the file.
  chmod(file.c_str(), 0644);
}

std::vector<std::string> CliInstallation::Args(const std::vector<std::string>& args) const {
  std::vector<std::string> all = {"--home", tree_.Path("data"), "--config",
                                  tree_.Path("registry.reg")};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

void CliInstallation::PrepareEnvironment() const {
  setenv("QUILLBANK_ONLINE", online_ ? "1" : "0", 1);
  // An explicit SetPassword wins; otherwise an installation on a space takes the Apache account's
  // password, and one built with a password takes that.
  const std::string password =
      !givenPassword_.empty() ? givenPassword_ : (space_ ? Apache().password : password_);
  setenv("QUILLBANK_PASSWORT", password.c_str(), 1);
  // An empty key word means the test key word.
  setenv("QUILLBANK_SCHLUESSELWORT", keyWord_.empty() ? kTestKeyWord : keyWord_.c_str(), 1);
}

ProgramResult CliInstallation::Run(const std::vector<std::string>& args) const {
  PrepareEnvironment();
  return RunProgram(QUILLBANK_CLI_PATH, Args(args));
}

RunningProgram CliInstallation::Start(const std::vector<std::string>& args) const {
  PrepareEnvironment();
  return RunningProgram(QUILLBANK_CLI_PATH, Args(args));
}

ProgramResult CliInstallation::RunOnTerminal(const std::vector<std::string>& args) const {
  PrepareEnvironment();
  // One command line for script's shell, every word quoted.
  std::string line = "exec";
  for (const std::string& word : [&] {
         std::vector<std::string> all = {QUILLBANK_CLI_PATH};
         const std::vector<std::string> rest = Args(args);
         all.insert(all.end(), rest.begin(), rest.end());
         return all;
       }()) {
    std::string quoted = "'";
    for (const char c : word)
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += " " + quoted + "'";
  }
  // -e: script ends with the program's exit code; -f: output as it comes.
  return RunProgram("/usr/bin/script", {"-qfec", line, "/dev/null"});
}

std::unique_ptr<TerminalSession> CliInstallation::StartOnTerminal(
    const std::vector<std::string>& args, bool keyWordFromTerminal) const {
  PrepareEnvironment();
  // This must follow PrepareEnvironment, which sets the key word every time.
  if (keyWordFromTerminal) unsetenv("QUILLBANK_SCHLUESSELWORT");
  return std::make_unique<TerminalSession>(QUILLBANK_CLI_PATH, Args(args));
}

std::vector<std::string> CliInstallation::SetUpArgs(const std::string& set) const {
  // Installations built with a password have no space, so they cannot be set up here.
  if (!space_) throw std::logic_error("SetUp needs a space of the test's Apache");
  return {"einrichten", "--art",           "webdav",       "--benutzer", Apache().user,
          "--adresse",  space_->BaseUrl(), "--backupsatz", set};
}

void CliInstallation::SetUp(const std::string& set, bool recover) const {
  std::vector<std::string> args = SetUpArgs(set);
  // The recovery flag follows the backup set name.
  if (recover) args.push_back("--datenrettung");
  const ProgramResult result = Run(args);
  if (result.exitCode != 0)
    throw std::runtime_error("einrichten failed (" + std::to_string(result.exitCode) +
                             "): " + result.err);
}

std::vector<std::pair<std::string, std::string>> FolderContents(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  // The iterator throws std::filesystem::filesystem_error when `folder` does not exist.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files.emplace_back(std::filesystem::relative(entry.path(), folder).string(),
                       ReadWholeFile(entry.path().string()));
  }
  // The pairs sort by path first, so the order does not depend on the order the disk lists entries
  // in.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace qb::test
