#pragma once
// The account file "quillbank.ftd": the account data of the server space, kept by the
// connection (both kinds use it; the WebDAV kind keeps its base address in the host field).
//
// A scrambled record stream: header file type 31, version 101, sub-version 1; then key
// check, host, user name, password, root folder (strings), passive (boolean), backup
// folder (string).

#include <string>

namespace qb {

class tHost;

struct tAccountData {
  std::string keyCheck;  // the key check value (MD5 of the key word, upper-case hex)
  std::string host;      // FTP host (WebDAV: the base address)
  std::string userName;
  std::string password;
  std::string rootFolder = "/";  // always begins with "/"
  bool passive = false;
  std::string backupFolder;
};

// Reads the account file into `account`. Failures are shown through `host` (caption
// "Dateifehler", exclamation icon) and give false; `account` is then unchanged. A key check
// that is neither empty nor 32 upper-case hexadecimal digits is a damaged file.
bool LoadAccountFile(const std::string& fileName, tAccountData& account, tHost* host);

// Writes the account file (mode 0600) through a temporary file that replaces the old one
// only when complete, so a failure never leaves a damaged file where a good one was.
// Failures are shown through `host` and give false.
bool SaveAccountFile(const std::string& fileName, const tAccountData& account, tHost* host);

// For tests: called with the temporary file's path once the new content is written and
// flushed, just before it replaces the account file (nullptr: no call).
void SetAccountFileBeforeRenameHook(void (*hook)(const std::string& tempPath));

}  // namespace qb
