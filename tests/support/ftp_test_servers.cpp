/*
 * Reads the connection details of a named real FTP server from the env file that
 * QUILLBANK_TEST_FTP_ENV names, under the keys QB_FTP_<NAME>_HOST, _PORT, _USER, _PASSWORD and
 * _ROOT, and makes folder names that tests do not share. Every failure returns nothing and leaves
 * the reason, followed by how to start the servers, in `error`.
 */
#include "support/ftp_test_servers.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include "support/env_file.h"

namespace qb::test {

std::optional<FtpTestServer> RealFtpServer(std::string_view name, std::string& error) {
  const char* const how =
      " The FTP tests need the real servers: run them with `bash scripts/test.sh`, or start "
      "the servers with `bash scripts/ftp-servers.sh start DIR` and set "
      "QUILLBANK_TEST_FTP_ENV=DIR/servers.env.";
  const char* file = std::getenv("QUILLBANK_TEST_FTP_ENV");
  if (file == nullptr || *file == '\0') {
    error = std::string("QUILLBANK_TEST_FTP_ENV is not set.") + how;
    return std::nullopt;
  }
  if (!std::ifstream(file)) {
    error = std::string("cannot read the FTP env file ") + file + "." + how;
    return std::nullopt;
  }
  auto values = ReadEnvFile(file);
  std::string prefix = "QB_FTP_";
  // Only ASCII lowercase letters are raised, so "py" gives the prefix "QB_FTP_PY_".
  for (char c : name)
    prefix += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  prefix += "_";
  FtpTestServer server;
  server.name = std::string(name);
  server.host = values[prefix + "HOST"];
  server.port = std::atoi(values[prefix + "PORT"].c_str());
  server.user = values[prefix + "USER"];
  server.password = values[prefix + "PASSWORD"];
  server.root = values[prefix + "ROOT"];
  // atoi turns an empty or non-numeric port into 0, so a port that is not a positive number counts
  // as a missing server, as does an empty host, user or root; the password may be empty.
  if (server.host.empty() || server.port <= 0 || server.user.empty() || server.root.empty()) {
    error =
        std::string("the FTP env file ") + file + " has no server \"" + server.name + "\"." + how;
    return std::nullopt;
  }
  return server;
}

std::string UniqueRemoteFolder() {
  std::random_device random;
  // The pid keeps processes apart and the random part, below 10^9, keeps calls in one process
  // apart, e.g. "t4321-57089123".
  return "t" + std::to_string(::getpid()) + "-" + std::to_string(random() % 1000000000u);
}

}  // namespace qb::test
