#pragma once
// The real HTTP server of the tests: Apache from scripts/http-servers.sh. A test run
// started by scripts/test.sh finds it through QUILLBANK_TEST_HTTP_ENV; a test program
// started on its own starts one for itself and stops it when it ends.

#include <string>

namespace qb::test {

struct ApacheServer {
  std::string base;    // "http://127.0.0.1:<port>"
  std::string davUrl;  // base + "/dav/"
  std::string user;    // of the WebDAV folder
  std::string password;
  std::string davRoot;  // the folder behind davUrl
  std::string quotaFile;
  // Server-locator endpoints (host:port) answering garbage, a valid and an invalid answer.
  std::string locatorGarbage;
  std::string locatorValid;
  std::string locatorInvalid;
  std::string locatorAnswer;  // what locatorValid answers
  // USERINFO on davUrl + NAME + "/..." answers the content of quotaDir + "/NAME.txt" when
  // that file exists, else that of quotaFile.
  std::string quotaDir;
};

// The server; raises std::runtime_error when none can be had.
const ApacheServer& Apache();

}  // namespace qb::test
