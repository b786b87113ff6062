#pragma once
// The engine's one view of the server space. Everything on the server (uploading and
// downloading stored objects, deleting, folders, listings, the quota) goes through the
// operations of a connection; the WebDAV and FTP kinds derive from it. Every transfer
// returns one of the result codes below and leaves the last code and a last error text.
//
// Remote paths are relative to the server space's root; "\" and "/" are both accepted as
// separators and "/" goes on the wire. A backup folder holds one installation: one object
// "kt<N>.swf" per stored version and "index.swf", the copy of the index.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qb {

class tHost;

enum tConnectionResult : std::uint8_t {
  crOk = 0,
  crAborted = 1,         // the progress handler asked to stop
  crNoInternet = 2,      // FTP: the control connection could not be opened
  crTimeout = 3,         // FTP: no byte moved for the transfer time-out
  crHostNotFound = 4,    // FTP: connecting and logging in failed
  crLoginRefused = 5,    // wrong password (FTP: folder query refused; WebDAV: 401)
  crServerError = 6,     // an unexpected reply
  crFolderMissing = 7,   // FTP: a folder on the path does not exist
  crLocalFileError = 8,  // FTP: the local file could not be read or written
  crNotFound = 9,        // the remote file does not exist
  crForbidden = 10,      // WebDAV: 403
  crOther = 11
};

// Progress of a connection: the two status lines, the overall fraction of the caller's
// job, the fraction of the current transfer and a byte count. Returns false to stop the
// running operation, which then ends with crAborted.
using tProgressHandler = std::function<bool(const std::string& line1, const std::string& line2,
                                            float overall, float current, std::int64_t bytes)>;

// Modes of ListDir.
enum tListMode : std::uint8_t {
  kListAll = 0,      // every entry, the folder itself included, as a path from the root
  kListFolders = 1,  // the names of the sub-folders
  kListFiles = 2,    // every entry that is not a folder, as a path from the root
  kListObjects = 3   // the stored-version objects: backup folder + "/" + object name
};

struct tQuota {
  std::int32_t usedKb = 0;
  std::int32_t totalKb = 0;
  std::int32_t filesUsed = 0;
  std::int32_t fileLimit = 0;
  std::int32_t trafficUsedKb = 0;
  std::int32_t trafficLimitKb = 0;
  // False when the server tells no quota at all (an ordinary server): the figures above
  // mean nothing, and nothing is charged against them or refused for them.
  bool known = true;
  std::string error;  // empty on success
};

// What a server tells cheaply about one remote file: its size and a tag that changes whenever
// the file is written anew (the ETag or the modification time; empty when the server offers
// neither).
struct tRemoteStamp {
  std::int64_t size = -1;
  std::string tag;
};

// Whether the last code of a failed upload is the server's own refusal for lack of space
// (WebDAV 507 Insufficient Storage; FTP 452 and 552).
inline bool IsOutOfSpaceAnswer(bool webDav, std::int32_t lastCode) {
  return webDav ? lastCode == 507 : (lastCode == 452 || lastCode == 552);
}

class tQuillbankConnection {
 public:
  virtual ~tQuillbankConnection() = default;

  virtual std::int32_t GetLastCode() = 0;
  virtual std::string GetLastText() = 0;
  virtual void SetProgressHandler(tProgressHandler handler) = 0;
  virtual void SetStatusLine1(const std::string& text) = 0;
  virtual void SetStatusLine2(const std::string& text) = 0;
  virtual std::int32_t GetStepCount() = 0;
  virtual void SetStepCount(std::int32_t count) = 0;
  virtual std::int32_t GetStepsDone() = 0;
  virtual void SetStepsDone(std::int32_t count) = 0;
  virtual std::string GetUserName() = 0;
  virtual void SetUserName(const std::string& name) = 0;
  virtual std::string GetPassword() = 0;
  virtual void SetPassword(const std::string& password) = 0;
  virtual std::string GetKeyCheck() = 0;
  virtual void SetKeyCheck(const std::string& value) = 0;
  virtual std::string GetBackupDir() = 0;
  virtual void SetBackupDir(const std::string& name) = 0;
  // The account file: true when it was read or written; failures are shown to the user.
  virtual bool LoadAccount(const std::string& fileName) = 0;
  virtual bool SaveAccount(const std::string& fileName) = 0;
  // `setUp`, `interactive` and `overdue` choose what a failed connection tells the user.
  virtual bool Connect(const std::string& address, bool setUp, bool interactive, bool overdue) = 0;
  virtual void Disconnect() = 0;
  virtual tConnectionResult Upload(const std::string& localFile, const std::string& remotePath,
                                   const std::string& displayName) = 0;
  virtual tConnectionResult Download(const std::string& remotePath, const std::string& localFile,
                                     const std::string& displayName) = 0;
  virtual tConnectionResult DeleteFile(const std::string& remotePath,
                                       const std::string& displayName) = 0;
  virtual tConnectionResult MakeDir(const std::string& remotePath,
                                    const std::string& displayName) = 0;
  virtual tConnectionResult RemoveDir(const std::string& remotePath,
                                      const std::string& displayName) = 0;
  virtual tConnectionResult ListDir(const std::string& remoteFolder, tListMode mode,
                                    std::vector<std::string>& output) = 0;
  virtual void GetQuota(tQuota& quota) = 0;
  // The stamp of one remote file (crNotFound when there is none).
  virtual tConnectionResult StampFile(const std::string& remotePath, tRemoteStamp& stamp) = 0;

  // Which kind this is (the set-up and the quota code ask).
  virtual bool IsWebDav() const = 0;

  // A second connection to the same server space with the same account, for transfers on
  // another thread: it never calls the host. Nothing when this kind offers none.
  virtual std::unique_ptr<tQuillbankConnection> Companion() { return nullptr; }
};

}  // namespace qb
