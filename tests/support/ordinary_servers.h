#pragma once
// The ordinary WebDAV and FTP servers of the tests, as users bring them (no USERINFO, no
// SITE QUOTA): Apache, nginx, lighttpd and rclone for WebDAV, vsftpd and pure-ftpd for FTP,
// each on 127.0.0.1, from scripts/ordinary-servers.sh. A test run started by
// scripts/test.sh finds them through QUILLBANK_TEST_ORDINARY_ENV; a test program started on
// its own starts them for itself (as root) and stops them when it ends. proftpd, the third
// ordinary FTP server, is "pro" of support/ftp_test_servers.h.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qb::test {

enum class OrdinaryKind { WebDav, Ftp };

struct OrdinaryServer {
  OrdinaryKind kind = OrdinaryKind::WebDav;
  std::string name;  // one of kOrdinaryWebDavServers or kOrdinaryFtpServers
  // WebDAV: the folder below which a test makes its own base folder ("http://127.0.0.1:
  // <port>/dav/", ending in "/"). Empty for FTP.
  std::string url;
  // FTP: where the server listens. Empty and 0 for WebDAV.
  std::string host;
  int port = 0;
  std::string user;
  std::string password;
  // The folder on disk behind `url`, or the folder the FTP user sees as "/".
  std::string root;
  // The system user the server writes its files as (see GiveToServer).
  std::string owner;
  // WebDAV: the status the server answers to USERINFO (400, 405 or 501). 0 for FTP.
  int unknownMethodStatus = 0;
  // HTTPS with a certificate of its own ("apachetls"): the certificate file; else empty.
  std::string certificate;

  // FTP: "host:port", as the FTP connection takes it.
  std::string Address() const { return host + ":" + std::to_string(port); }
};

inline constexpr std::array<std::string_view, 4> kOrdinaryWebDavServers = {"apache", "nginx",
                                                                           "lighttpd", "rclone"};
inline constexpr std::array<std::string_view, 2> kOrdinaryFtpServers = {"vsftpd", "pureftpd"};

// All of them, in the order of the env file; raises std::runtime_error (with how to start
// them) when they cannot be had.
const std::vector<OrdinaryServer>& OrdinaryServers();
// The server `name`; raises std::runtime_error when there is none of that name.
const OrdinaryServer& OrdinaryServerNamed(std::string_view name);

// Hands a file or folder a test planted below a server's root (and everything in it) to the
// server's user, so that the server may replace and delete it.
void GiveToServer(const OrdinaryServer& server, const std::string& path);

}  // namespace qb::test
