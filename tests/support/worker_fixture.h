#pragma once
// A worker as the program has it, on a data directory, a registry file, a log and a
// "server" folder of their own, with a scripted host and a folder connection.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/model_roots.h"
#include "engine/worker.h"
#include "support/fake_host.h"
#include "support/folder_connection.h"
#include "support/temp_tree.h"

namespace qb::test {

// The lines of the program log in `dataDir`, without their time stamps.
std::vector<std::string> ProgramLogLines(const std::string& dataDir);
// Whether `lines` hold `line`.
bool HasLine(const std::vector<std::string>& lines, const std::string& line);

// The key word every test uses.
inline constexpr const char* kTestKeyWord = "Geheimnis 2026";

class WorkerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the worker (once) with the connection of MakeConnection; the connection gets
  // the key check of kTestKeyWord unless presetKeyCheck_ is false (an installation that
  // is yet to be set up).
  tWorker& Worker();
  // The connection of the worker: by default a folder connection whose backup folder
  // "backup" exists on the server.
  virtual std::unique_ptr<tQuillbankConnection> MakeConnection();
  // The folder connection (only with the default MakeConnection).
  FolderConnection& Server() {
    Worker();
    return *server_;
  }
  FakeHost& Host() { return host_; }
  tModelRoots& Roots() { return roots_; }
  TempTree& Tree() { return tree_; }
  // Lines of the log file so far.
  std::vector<std::string> LogLines() const;
  // Whether the log holds this line.
  bool Logged(const std::string& line) const { return HasLine(LogLines(), line); }
  // The "~KT" files in the program's temporary folder.
  std::vector<std::string> TempFiles() const;
  // A file of the user (under the tree's "home" folder) and a rule of `kind` on it.
  tRegel& RuleFor(const std::string& path, int kind = 2);

  TempTree tree_;
  FakeHost host_;
  tModelRoots roots_;
  FolderConnection* server_ = nullptr;  // owned by the worker
  std::unique_ptr<tWorker> worker_;
  std::string keyCheck_;
  bool presetKeyCheck_ = true;
};

}  // namespace qb::test
