/*
 * Builds the server connection for the setting: WebDAV as it is, or FTP with its backup folder set
 * from BackupBaseFolder(false).
 */
#include "engine/connection_factory.h"

#include "engine/setup_flow.h"
#include "storage/connection_ftp.h"
#include "storage/connection_webdav.h"

namespace qb {

std::unique_ptr<tQuillbankConnection> MakeConnection(bool webDav, tHost* host) {
  if (webDav) return std::make_unique<tQuillbankConnectionWebDAV>(host);
  auto connection = std::make_unique<tQuillbankConnectionFTP>(host);
  connection->SetBackupDir(BackupBaseFolder(false));
  return connection;
}

}  // namespace qb
