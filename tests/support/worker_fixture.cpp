/*
 * A gtest fixture that points the program directory, the registry file and the log at a TempTree,
 * builds the models, and computes the test key check. TearDown undoes this, destroying the worker
 * first and resetting the process-wide settings last. The worker is created lazily by the first
 * call to Worker, so a test can change presetKeyCheck_ or override MakeConnection before then. The
 * default connection is a folder connection on the tree's "server" folder, which Server exposes.
 */
#include "support/worker_fixture.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "engine/key_chain.h"
#include "platform/file_system.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"

namespace qb::test {

void WorkerFixture::SetUp() {
  // The machine counts as online unless a test says otherwise.
  setenv("QUILLBANK_ONLINE", "1", 1);
  // The data folder is both the program directory and where the log is written, which is where
  // LogLines reads it.
  SetProgramDir(tree_.MakeFolder("data"));
  Settings().SetRegistryFile(tree_.Path("registry.reg"));
  InstallProgramLog(tree_.Path("data"));
  // "server/backup" must exist, because the default connection uses "server" as its root and
  // "backup" as its backup folder.
  tree_.MakeFolder("server/backup");
  tree_.MakeFolder("home");
  roots_.CreateFresh();
  keyCheck_ = KeyCheckFromKeyWord(kTestKeyWord);
}

void WorkerFixture::TearDown() {
  // The worker goes before the models and the settings it was built on are reset.
  worker_.reset();
  roots_.versions.reset();
  roots_.rules.reset();
  InstallLog(nullptr);
  Settings().SetRegistryFile("");
  SetProgramDir("");
  unsetenv("QUILLBANK_ONLINE");
}

std::unique_ptr<tQuillbankConnection> WorkerFixture::MakeConnection() {
  auto connection = std::make_unique<FolderConnection>(tree_.Path("server"), &host_);
  // A raw pointer is kept for Server, while ownership passes to the worker with the connection.
  server_ = connection.get();
  connection->SetBackupDir("backup");
  connection->fileLimit = 100000;
  return connection;
}

tWorker& WorkerFixture::Worker() {
  if (!worker_) {
    auto connection = MakeConnection();
    // The key check computed in SetUp is passed on only when presetKeyCheck_ is still true at this
    // first call.
    if (presetKeyCheck_) connection->SetKeyCheck(keyCheck_);
    worker_ = std::make_unique<tWorker>(std::move(connection), roots_, host_);
  }
  return *worker_;
}

std::vector<std::string> ProgramLogLines(const std::string& dataDir) {
  std::vector<std::string> lines;
  std::ifstream in(dataDir + "/logfile.txt");
  std::string line;
  while (std::getline(in, line)) {
    // A line ending in CR LF loses its CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Without the time stamp "DD.MM.YY hh:mm:ss:".
    lines.push_back(line.size() >= 18 ? line.substr(18) : line);
  }
  return lines;
}

std::vector<std::string> WorkerFixture::LogLines() const {
  return ProgramLogLines(ProgramDir());
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> WorkerFixture::TempFiles() const {
  std::vector<std::string> files;
  for (const tDirEntry& entry : ListFolder(TempDir()))
    if (entry.name.rfind("~KT", 0) == 0) files.push_back(entry.name);
  return files;
}

tRegel& WorkerFixture::RuleFor(const std::string& path, int kind) {
  // The rule is added as a new child of the set that Menge(kind) returns and is named after its
  // path.
  tRegel* rule = tGenericNode::NewChild<tRegel>(roots_.rules->Menge(kind));
  rule->SetAsText(path);
  rule->SetName("Regel " + path);
  return *rule;
}

}  // namespace qb::test
