/*
 * Finds the test Apache server once per process. If QUILLBANK_TEST_HTTP_ENV names an env file, its
 * QB_HTTP_* values are read; otherwise the start script runs in a fresh temporary folder and the
 * env file it writes there is read. The result is kept in a function-local static, so every later
 * call of Apache returns the same values.
 */
#include "support/http_servers.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "support/env_file.h"
#include "support/run_program.h"

namespace qb::test {
namespace {

// scripts/http-servers.sh beside this file's folder.
std::string ScriptPath() {
  // Three parent_path steps go from tests/support/http_servers.cpp up to the folder that holds
  // tests, beside which scripts lies.
  const std::filesystem::path here(__FILE__);
  return (here.parent_path().parent_path().parent_path() / "scripts" / "http-servers.sh").string();
}

// A server this process started; stopped when the process ends.
class OwnServer {
 public:
  OwnServer() {
    std::string pattern = "/tmp/qbhttp-XXXXXX";
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable string and is copied
    // to dir_ only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    const ProgramResult started = RunProgram("/bin/bash", {ScriptPath(), "start", dir_});
    if (started.exitCode != 0)
      throw std::runtime_error("the test HTTP server did not start: " + started.err);
    envFile_ = dir_ + "/servers.env";
  }
  // Failures while stopping are swallowed, since a destructor that throws at process exit would
  // end the program.
  ~OwnServer() {
    try {
      RunProgram("/bin/bash", {ScriptPath(), "stop", dir_});
    } catch (...) {
    }
  }
  const std::string& EnvFile() const { return envFile_; }

 private:
  std::string dir_;
  std::string envFile_;
};

ApacheServer Load() {
  std::string envFile;
  // Static, so the started server lives until static destruction at process end, when ~OwnServer
  // stops it.
  static std::unique_ptr<OwnServer> own;
  if (const char* given = std::getenv("QUILLBANK_TEST_HTTP_ENV"); given && *given) {
    envFile = given;
  } else {
    own = std::make_unique<OwnServer>();
    envFile = own->EnvFile();
  }
  auto values = ReadEnvFile(envFile);
  ApacheServer server;
  server.base = values["QB_HTTP_BASE"];
  server.davUrl = values["QB_HTTP_DAV_URL"];
  server.user = values["QB_HTTP_USER"];
  server.password = values["QB_HTTP_PASSWORD"];
  server.davRoot = values["QB_HTTP_DAV_ROOT"];
  server.quotaFile = values["QB_HTTP_QUOTA_FILE"];
  server.locatorGarbage = values["QB_HTTP_LOCATOR_GARBAGE"];
  server.locatorValid = values["QB_HTTP_LOCATOR_VALID"];
  server.locatorInvalid = values["QB_HTTP_LOCATOR_INVALID"];
  server.locatorAnswer = values["QB_HTTP_LOCATOR_ANSWER"];
  server.quotaDir = values["QB_HTTP_QUOTA_DIR"];
  // Only the base is checked; any other missing key stays empty.
  if (server.base.empty()) throw std::runtime_error("no test HTTP server in " + envFile);
  return server;
}

}  // namespace

const ApacheServer& Apache() {
  // Load runs on the first call only; if it throws, the static is not set and the next call tries
  // again.
  static const ApacheServer server = Load();
  return server;
}

}  // namespace qb::test
