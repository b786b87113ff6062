#pragma once
// A backup folder on a real server of the test's own, for the end-to-end tests of the backup
// run: the FTP server of scripts/ftp_server.py or an Apache with WebDAV started by
// scripts/http-servers.sh, each in a folder of the test. The test may kill the server in the
// middle of a transfer (as a crash or a power cut would) and start it again with the objects
// it holds, and it may look at and change the objects on the server's disk.

#include <memory>
#include <string>

#include "shell/core/host.h"
#include "storage/connection.h"

namespace qb::test {

class RealStore {
 public:
  virtual ~RealStore() = default;

  // "FTP" or "WebDAV".
  virtual const char* Kind() const = 0;
  // Starts the server (again, after Kill) and writes the setting the worker finds it by;
  // false with `error` when it cannot be had.
  virtual bool Start(std::string& error) = 0;
  // Stops it at once: open transfers break off.
  virtual void Kill() = 0;
  // The account's space as the server reports it from now on (KB).
  virtual bool SetSpace(int totalKb, int usedKb, std::string& error) = 0;
  // The worker's connection to the backup folder.
  virtual std::unique_ptr<tQuillbankConnection> MakeConnection(tHost* host) const = 0;
  // The backup folder as the connection names it.
  virtual std::string RemoteFolder() const = 0;
  // The backup folder on the server's disk.
  virtual std::string Folder() const = 0;

  // A file in the backup folder that the server can read and delete.
  void PutFile(const std::string& name, const std::string& content) const;
};

// `kind` is "FTP" or "WebDAV"; the server keeps its files below `workFolder` (FTP) or in a
// folder of its own that it removes when it goes (WebDAV: the server's user must reach it).
std::unique_ptr<RealStore> MakeRealStore(const std::string& kind, const std::string& workFolder);
// The FTP server on a port of the caller's choice (0: any free one).
std::unique_ptr<RealStore> MakeFtpStore(const std::string& workFolder, int port);

}  // namespace qb::test
