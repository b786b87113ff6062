/*
 * Gives the tests the ordinary WebDAV and FTP servers, read once from an env file: either the one
 * QUILLBANK_TEST_ORDINARY_ENV names, or the one the start script writes into a temporary folder
 * this process makes, whose servers are stopped at process end. QB_ORD_SERVERS lists the names by
 * comma, and each server is read from QB_ORD_<NAME>_ keys. GiveToServer hands files a test plants
 * to the system user a server runs as.
 */
#include "support/ordinary_servers.h"

#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "support/env_file.h"
#include "support/run_program.h"

namespace qb::test {
namespace {

const char* const kHowToStart =
    " The tests of the ordinary servers need them running: run the tests with `bash "
    "scripts/test.sh`, or start the servers as root with `bash scripts/ordinary-servers.sh "
    "start DIR` and set QUILLBANK_TEST_ORDINARY_ENV=DIR/servers.env.";

// scripts/ordinary-servers.sh beside this file's folder.
std::string ScriptPath() {
  const std::filesystem::path here(__FILE__);
  return (here.parent_path().parent_path().parent_path() / "scripts" / "ordinary-servers.sh")
      .string();
}

// Servers this process started; stopped when the process ends.
class OwnServers {
 public:
  OwnServers() {
    std::string pattern = "/tmp/qbord-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    const ProgramResult started = RunProgram("/bin/bash", {ScriptPath(), "start", dir_});
    if (started.exitCode != 0)
      throw std::runtime_error("the ordinary test servers did not start: " + started.err +
                               kHowToStart);
    envFile_ = dir_ + "/servers.env";
  }
  // Failures while stopping are swallowed, since a destructor must not throw at process exit.
  ~OwnServers() {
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

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::vector<OrdinaryServer> Load() {
  // Static, so servers started here live until process end, when ~OwnServers stops them.
  static std::unique_ptr<OwnServers> own;
  std::string envFile;
  if (const char* given = std::getenv("QUILLBANK_TEST_ORDINARY_ENV"); given && *given) {
    envFile = given;
  } else {
    own = std::make_unique<OwnServers>();
    envFile = own->EnvFile();
  }
  auto values = ReadEnvFile(envFile);
  const std::string names = values["QB_ORD_SERVERS"];
  if (names.empty())
    throw std::runtime_error("no ordinary test servers in " + envFile + "." + kHowToStart);
  std::vector<OrdinaryServer> servers;
  std::size_t start = 0;
  // With `<=` the name after the last comma is read too; find gives npos past the end, clamped to
  // the size. For "apache,nginx": the comma at 6 gives "apache" and start 7; npos becomes 12,
  // giving "nginx" and start 13, which ends the loop.
  while (start <= names.size()) {
    const std::size_t comma = std::min(names.find(',', start), names.size());
    OrdinaryServer server;
    server.name = names.substr(start, comma - start);
    start = comma + 1;
    // Empty names, from ",," or a trailing comma, are skipped.
    if (server.name.empty()) continue;
    const std::string prefix = "QB_ORD_" + Upper(server.name) + "_";
    const std::string kind = values[prefix + "KIND"];
    // Any kind other than "ftp" is taken as WebDAV here, but the check below accepts only "webdav"
    // and "ftp".
    server.kind = kind == "ftp" ? OrdinaryKind::Ftp : OrdinaryKind::WebDav;
    server.url = values[prefix + "URL"];
    server.host = values[prefix + "HOST"];
    server.port = std::atoi(values[prefix + "PORT"].c_str());
    server.user = values[prefix + "USER"];
    server.password = values[prefix + "PASSWORD"];
    server.root = values[prefix + "ROOT"];
    server.owner = values[prefix + "OWNER"];
    // Absent, as for FTP, this reads as 0.
    server.unknownMethodStatus = std::atoi(values[prefix + "UNKNOWN_METHOD"].c_str());
    server.certificate = values[prefix + "CERT"];
    const bool complete = (kind == "webdav" && !server.url.empty()) ||
                          (kind == "ftp" && !server.host.empty() && server.port > 0);
    // Password, owner and certificate may be empty; an unknown owner only shows up in
    // GiveToServer.
    if (!complete || server.user.empty() || server.root.empty())
      throw std::runtime_error("the env file " + envFile + " describes the server \"" +
                               server.name + "\" incompletely." + kHowToStart);
    servers.push_back(std::move(server));
  }
  return servers;
}

}  // namespace

const std::vector<OrdinaryServer>& OrdinaryServers() {
  // Loaded on the first call; if Load throws, the next call tries again.
  static const std::vector<OrdinaryServer> servers = Load();
  return servers;
}

const OrdinaryServer& OrdinaryServerNamed(std::string_view name) {
  // The first server of that name, in env file order.
  for (const OrdinaryServer& server : OrdinaryServers())
    if (server.name == name) return server;
  throw std::runtime_error("no ordinary test server \"" + std::string(name) + "\"." + kHowToStart);
}

void GiveToServer(const OrdinaryServer& server, const std::string& path) {
  const passwd* account = getpwnam(server.owner.c_str());
  if (account == nullptr)
    throw std::runtime_error("no system user \"" + server.owner + "\" for " + server.name);
  const uid_t uid = account->pw_uid;
  const gid_t gid = account->pw_gid;
  auto hand = [&](const std::filesystem::path& p) {
    // lchown changes a symlink itself, not its target, so nothing outside the planted tree changes
    // owner; giving files to another user needs root.
    if (lchown(p.c_str(), uid, gid) != 0)
      throw std::runtime_error("cannot hand " + p.string() + " to " + server.owner);
  };
  hand(path);
  // symlink_status keeps a link to a folder from being descended, and the iterator does not follow
  // folder links by default, so only the planted tree itself is handed over.
  if (std::filesystem::is_directory(std::filesystem::symlink_status(path)))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
      hand(entry.path());
}

}  // namespace qb::test
