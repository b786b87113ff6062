#pragma once
// The real FTP servers of the integration tests, started on 127.0.0.1 by
// scripts/ftp-servers.sh (scripts/test.sh does so before the tests run). Their env file is
// named by QUILLBANK_TEST_FTP_ENV.

#include <optional>
#include <string>
#include <string_view>

namespace qb::test {

struct FtpTestServer {
  std::string name;  // "py" (pyftpdlib with the provider's additions) or "pro" (proftpd)
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  std::string root;  // the local folder the user sees as "/"

  // "host:port", as the FTP connection takes it.
  std::string Address() const { return host + ":" + std::to_string(port); }
};

// The server `name` of the env file. Without it (variable not set, file unreadable, entry
// missing) nothing, and `error` says why and how to start the servers.
std::optional<FtpTestServer> RealFtpServer(std::string_view name, std::string& error);

// A folder name no other test (of this or another process) uses: "t<pid>-<random number>".
std::string UniqueRemoteFolder();

}  // namespace qb::test
