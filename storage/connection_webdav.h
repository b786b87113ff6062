#pragma once
// The storage connection for a server space reached over WebDAV, the program's default
// kind. It keeps no open session: every operation is one HTTP request (PUT, GET, DELETE,
// MKCOL, PROPFIND, and the provider's USERINFO for the quota) to the base address joined
// with the remote path. The connection keeps one request object for its lifetime, so
// requests to the same server reuse the open HTTP connection where the server allows it.
//
// Outcomes: 1xx and 2xx are crOk, 401 crLoginRefused, 403 crForbidden, 404 crNotFound, a
// request the progress handler cancelled crAborted, anything else crOther; the last code
// is the HTTP status (or the internet library's error number) and the last text explains
// it.
//
// The upload streams the local file from disk; memory does not grow with the file. The
// folder listing makes every entry relative to the base address (scheme, host and the
// base address's own path removed) before its rules apply, and the object listing gives
// every object as the listed folder + "/" + name, the form the reorganisation compares.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/connection_base.h"

namespace qb {

class tWinInetHttp;

// Answers are read into memory only up to a bound. A folder listing: an object's entry
// takes about 220 bytes in Apache's answer (up to about 270 with a long base path), so
// 256 MB hold a backup folder of a million objects. A quota answer is one short line.
inline constexpr std::int64_t kMaxWebDavListingBytes = 256LL << 20;
inline constexpr std::int64_t kMaxQuotaAnswerBytes = 4096;

class tQuillbankConnectionWebDAV : public tConnectionBase {
 public:
  explicit tQuillbankConnectionWebDAV(tHost* host);
  ~tQuillbankConnectionWebDAV() override;

  // The account file; its host field is the base address, an empty backup folder in the
  // file keeps the connection's.
  bool LoadAccount(const std::string& fileName) override;
  bool SaveAccount(const std::string& fileName) override;

  // Logs the address and keeps it as the base address; nothing is sent, so it always
  // succeeds. The flags are not used.
  bool Connect(const std::string& address, bool setUp, bool interactive, bool overdue) override;
  void Disconnect() override {}
  tConnectionResult Upload(const std::string& localFile, const std::string& remotePath,
                           const std::string& displayName) override;
  tConnectionResult Download(const std::string& remotePath, const std::string& localFile,
                             const std::string& displayName) override;
  tConnectionResult DeleteFile(const std::string& remotePath,
                               const std::string& displayName) override;
  tConnectionResult MakeDir(const std::string& remotePath, const std::string& displayName) override;
  tConnectionResult RemoveDir(const std::string& remotePath,
                              const std::string& displayName) override;
  // All four modes; entries are added to `output` (which is not cleared).
  tConnectionResult ListDir(const std::string& remoteFolder, tListMode mode,
                            std::vector<std::string>& output) override;
  // USERINFO on the base address: "total,used,traffic limit,traffic used" in bytes. A
  // server that does not know the method (405, 501, 400) is asked for the standard quota
  // properties of the base folder; without those the quota is unknown (`known` false).
  void GetQuota(tQuota& quota) override;
  // PROPFIND of the file with Depth 0: its length and, as the tag, its ETag (else its
  // modification time).
  tConnectionResult StampFile(const std::string& remotePath, tRemoteStamp& stamp) override;
  bool IsWebDav() const override { return true; }
  // The same base address, account and limits; its requests go over a connection of its
  // own.
  std::unique_ptr<tQuillbankConnection> Companion() override;

  const std::string& BaseUrl() const { return baseUrl_; }
  // The URL of a remote path: the base address without its trailing "/", then the path
  // with "/" separators and one leading "/". Paths are not percent-encoded.
  std::string UrlOf(const std::string& remotePath) const;

  // The request timeout in milliseconds (tests shorten it).
  std::int32_t timeOut = 30000;
  // The longest listing (PROPFIND answer) read into memory; a longer one fails with
  // crOther and says so (tests shorten it).
  std::int64_t maxListingBytes = kMaxWebDavListingBytes;

 private:
  tWinInetHttp* Request(const std::string& method);
  tConnectionResult Run(tWinInetHttp& request, const std::string& url);
  tConnectionResult Simple(const std::string& method, const std::string& title,
                           const std::string& remotePath, const std::string& displayName);
  // The standard quota properties of the base folder; none told: the quota is unknown.
  void AskQuotaProperties(tQuota& quota);

  // Where this connection's quota comes from, decided at its first quota request.
  enum class tQuotaSource { Undecided, Provider, Standard, None };
  tQuotaSource quotaSource_ = tQuotaSource::Undecided;

  std::string baseUrl_;
  std::unique_ptr<tWinInetHttp> request_;
};

// ---- the parts that need no server ----

// The request's outcome as a result code (see above).
tConnectionResult WebDavResultOf(std::int32_t status);
// "+" as a blank, "%%" as "%", "%" + two hexadecimal digits as that byte.
std::string PercentDecode(const std::string& text);
// An upload's size text: "1,50 KB", "12 Byte" ... (two decimals from 1 KB on).
std::string WebDavSizeText(std::int64_t bytes);
// Reads a multi-status answer of a PROPFIND on `folder` (Depth 1) and adds its entries to
// `output` by the listing rules of `mode`; `baseUrl` is the connection's base address.
void ReadFolderListing(const std::string& answer, const std::string& baseUrl,
                       const std::string& folder, tListMode mode, std::vector<std::string>& output);
// Reads the answer of a Depth 0 PROPFIND of one file into `stamp`; false when it names
// no entry.
bool ReadFileStamp(const std::string& answer, tRemoteStamp& stamp);
// Reads a USERINFO answer into `quota`; "" or the German error text. A negative figure is
// refused like one that is not a number.
std::string ReadQuotaAnswer(const std::string& answer, tQuota& quota);

}  // namespace qb
