#pragma once
// A connection for tests: the server space is a local folder (its root), laid out as the
// server would keep it. Remote paths are relative to the root; "\" and "/" both separate,
// and a leading or trailing "/" is ignored. It records every call, answers with the last
// code and text a server would give (0 and "" on success), and fails where a test asks it
// to. Not for use from more than one thread at a time, except for the transfers of its
// companions (offersCompanions), which share its settings and records under one lock.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "storage/connection_base.h"

namespace qb::test {

class FolderConnection : public tConnectionBase {
 public:
  // Transfers move the data in pieces of this size, one progress report per piece.
  static constexpr std::size_t kPieceSize = 16384;

  // `root` must exist; `host` as for tConnectionBase (may be null).
  explicit FolderConnection(std::string root, tHost* host = nullptr);

  const std::string& Root() const { return root_; }
  // The local path of a remote path.
  std::string LocalPath(const std::string& remotePath) const;

  // ---- what the test sets ----
  bool webDav = true;
  // Offers companions for transfers on other threads (as the WebDAV kind does). Their
  // uploads and downloads count, fail and report pieces as this connection's, one at a
  // time.
  bool offersCompanions = false;
  // What Connect answers.
  bool connectAnswer = true;

  // The upload call with this number (counted from 1 over all uploads) fails with `result`
  // and leaves `code` and `text` as the last code and text. Without `partial` the remote
  // file is not touched; with it half the bytes are written to the remote file (replacing
  // what stood there) before the failure, as a server that stored a cut file.
  struct UploadFailure {
    int atCall = 0;
    tConnectionResult result = crServerError;
    std::int32_t code = 500;
    std::string text = "Internal Server Error";
    bool partial = false;
  };
  std::vector<UploadFailure> uploadFailures;

  // Remote paths (as LocalPath normalises them, e.g. "backup/kt1.swf") that downloads
  // treat as missing even when they exist.
  std::set<std::string> missingDownloads;
  // Remote paths whose downloads fail as a failing server's do: crServerError, 500.
  std::set<std::string> failingDownloads;

  // Called after every piece of a transfer has moved, before its progress report, with
  // the call's kind ("Upload", "Download"), the remote path, the bytes moved so far and
  // the total. Returning false stops the transfer as the user would (crAborted). A test
  // can sleep here for a slow transfer or look at the progress.
  std::function<bool(const std::string& kind, const std::string& remotePath, std::int64_t bytesDone,
                     std::int64_t bytesTotal)>
      onPiece;

  // The quota: the used size and file count are counted from the files under the root
  // unless fixed here; the error text, when set, is all GetQuota gives.
  std::optional<std::int32_t> fixedUsedKb;
  std::optional<std::int32_t> fixedFilesUsed;
  std::int32_t totalKb = 1024 * 1024;
  std::int32_t fileLimit = 0;
  std::int32_t trafficUsedKb = 0;
  std::int32_t trafficLimitKb = 0;
  std::string quotaError;
  // A server that tells no quota (an ordinary one).
  bool quotaUnknown = false;

  // ---- what the test reads ----
  // Every call in order: "Connect|address", "Disconnect", "Upload|remote|display",
  // "Download|remote|display", "DeleteFile|remote|display", "MakeDir|remote|display",
  // "RemoveDir|remote|display", "ListDir|folder|mode", "GetQuota", "StampFile|remote"; paths
  // as given.
  std::vector<std::string> log;
  int connects = 0;
  int uploads = 0;
  bool connected = false;
  // The calls in the log that begin with `prefix`.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

  // ---- the connection ----
  bool Connect(const std::string& address, bool setUp, bool interactive, bool overdue) override;
  void Disconnect() override;
  // Copies the local file to the remote path; the remote folder must exist (else
  // crServerError with 409, as a server answers). An existing remote file is replaced
  // only once the whole file has arrived.
  tConnectionResult Upload(const std::string& localFile, const std::string& remotePath,
                           const std::string& displayName) override;
  // Copies the remote file to the local file (crNotFound and 404 when missing). A stopped
  // or failed download removes what it wrote locally.
  tConnectionResult Download(const std::string& remotePath, const std::string& localFile,
                             const std::string& displayName) override;
  tConnectionResult DeleteFile(const std::string& remotePath,
                               const std::string& displayName) override;
  // An existing folder counts as made; a missing parent gives crServerError with 409.
  tConnectionResult MakeDir(const std::string& remotePath, const std::string& displayName) override;
  // Removes the folder with everything in it.
  tConnectionResult RemoveDir(const std::string& remotePath,
                              const std::string& displayName) override;
  // The modes of tListMode. Entries come sorted by name, paths without a leading "/";
  // the folder itself (kListAll) as given without trailing "/". `output` is replaced.
  tConnectionResult ListDir(const std::string& remoteFolder, tListMode mode,
                            std::vector<std::string>& output) override;
  void GetQuota(tQuota& quota) override;
  // The size and the modification time (to the nanosecond) as the tag; with `stampTags`
  // false no tag, as a server that offers neither an ETag nor a time.
  tConnectionResult StampFile(const std::string& remotePath, tRemoteStamp& stamp) override;
  bool IsWebDav() const override { return webDav; }
  std::unique_ptr<tQuillbankConnection> Companion() override;
  bool stampTags = true;

 private:
  // The remote path with "/" separators and no leading or trailing "/"; nothing for a
  // path that leaves the root ("..").
  std::optional<std::string> Normalise(const std::string& remotePath) const;
  tConnectionResult Fail(tConnectionResult result, std::int32_t code, std::string text);
  tConnectionResult Succeed();
  // Copies at most `limit` bytes of the file `from` (of `total` bytes) to `to` in pieces
  // with a report for each, through "<to>.part", which replaces `to` only when complete.
  // crOk, crAborted, crLocalFileError (reading) or crServerError (writing).
  tConnectionResult Transfer(const std::string& kind, const std::string& remote,
                             const std::string& from, std::int64_t total, std::int64_t limit,
                             const std::string& to);

  // The connection whose settings and records a transfer uses: the origin of a companion.
  FolderConnection& Shared() { return origin_ ? *origin_ : *this; }

  std::string root_;
  FolderConnection* origin_ = nullptr;  // a companion's
  std::recursive_mutex transfers_;      // held by each transfer of the origin and its companions
};

}  // namespace qb::test
