#pragma once
// The connection of the program's kind of server space ("WebDAV" setting: true WebDAV,
// false FTP). The FTP kind keeps its backups in the folder "kroft".

#include <memory>

namespace qb {

class tHost;
class tQuillbankConnection;

// The connection of the kind: WebDAV, or FTP with the backup folder "kroft".
std::unique_ptr<tQuillbankConnection> MakeConnection(bool webDav, tHost* host);

}  // namespace qb
