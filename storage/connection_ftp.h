#pragma once
// The storage connection for a server space reached over FTP: a thin adapter over one
// FTPobj session. The account data, the status lines with their overrides, the step counts
// and the progress reports are those of tConnectionBase (the overall fraction never goes
// backwards); FTPobj reaches them through tFtpObjOwner. The last code and text are the
// session's.
//
// Connect logs its attempt and its success, and on failure asks through the host whether
// to try again (with the set-up, interactive or overdue text). The transfers return the
// session's results 0 to 9 as they are and everything else as crOther. ListDir knows the
// modes kListFolders and kListObjects; GetQuota asks the server with "site quota".

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/connection_base.h"
#include "storage/ftp_obj.h"

namespace qb {

// A listing (the names the server sends for NLST, kept in a temporary file) is read only
// up to this size: 64 MB hold some two million object names. (The quota answer is one
// reply line, which the reply reader cuts at 4096 bytes.)
inline constexpr std::int64_t kMaxFtpListingBytes = 64LL << 20;

class tQuillbankConnectionFTP : public tConnectionBase, private tFtpObjOwner {
 public:
  explicit tQuillbankConnectionFTP(tHost* host);
  // Logs out first when connected.
  ~tQuillbankConnectionFTP() override;

  std::int32_t GetLastCode() override { return ftp_->LastCode(); }
  std::string GetLastText() override { return ftp_->LastText(); }

  bool Connect(const std::string& address, bool setUp, bool interactive, bool overdue) override;
  void Disconnect() override;
  tConnectionResult Upload(const std::string& localFile, const std::string& remotePath,
                           const std::string& displayName) override;
  tConnectionResult Download(const std::string& remotePath, const std::string& localFile,
                             const std::string& displayName) override;
  tConnectionResult DeleteFile(const std::string& remotePath,
                               const std::string& displayName) override;
  tConnectionResult MakeDir(const std::string& remotePath, const std::string& displayName) override;
  tConnectionResult RemoveDir(const std::string& remotePath,
                              const std::string& displayName) override;
  // kListFolders: the names of the sub-folders of `remoteFolder`, added to `output`;
  // kListObjects: `output` becomes the stored-version objects, each as `remoteFolder` +
  // "/" + name; any other mode gives crOther without contacting the server.
  tConnectionResult ListDir(const std::string& remoteFolder, tListMode mode,
                            std::vector<std::string>& output) override;
  void GetQuota(tQuota& quota) override;
  // SIZE and MDTM of the file (see FTPobj::StampFile).
  tConnectionResult StampFile(const std::string& remotePath, tRemoteStamp& stamp) override;
  bool IsWebDav() const override { return false; }

  // The session (its time-outs, proxy, data ports and command trace).
  FTPobj& Session() { return *ftp_; }

  // The longest listing read; a longer one fails with crOther and says so (tests shorten
  // it).
  std::int64_t maxListingBytes = kMaxFtpListingBytes;

 private:
  bool quotaUnknownLogged_ = false;

  tAccountData& FtpAccount() override { return Account(); }
  void FtpBeginStatus(const std::string& title, const std::string& detail) override {
    BeginStatus(title, detail);
  }
  void FtpSetLines(const std::string& line1, const std::string& line2) override {
    SetStatusLines(line1, line2);
  }
  const std::string& FtpLine1() const override { return StatusLine1(); }
  const std::string& FtpLine2() const override { return StatusLine2(); }
  bool FtpReport(float current, std::int64_t bytes) override { return Report(current, bytes); }

  // crOther with the text that the listing is too large.
  tConnectionResult ListingTooLarge();

  std::unique_ptr<FTPobj> ftp_;
};

// Reads the answer of "site quota" ("ok " + the reply line, the code 200 checked by the
// caller): after its first 7 characters, six numbers separated by ":" (used KB, total KB,
// unused, files used, file limit, unused). Fills `quota` (traffic 0 of 1000000) and
// returns "" or the German error text; a negative number is refused like one that is not a
// number.
std::string ParseQuotaAnswer(const std::string& lastText, tQuota& quota);

}  // namespace qb
