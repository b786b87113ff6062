#pragma once
// FTPobj (unit "ftphandler"): one FTP session of the server space. It turns each file
// operation of the FTP connection into a sequence of FTP commands with checks of the reply
// codes, keeps the current remote folder, and waits for its client with the connect and
// transfer time-outs while it reports progress.
//
// The account data, the status lines and the progress reports belong to its owner (the FTP
// connection), which FTPobj reaches through tFtpObjOwner; the last code and text, the
// current and home folders, the size of the file being moved and the client are its own.
//
// Results are those of the connection (tConnectionResult 0 to 9) and 10 for a file on the
// other side whose size is wrong or could not be read and for unexpected failures.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "storage/account_file.h"
#include "storage/ftp_client.h"

namespace qb {

// Result 10 of FTPobj: a file on the other side whose size is wrong or could not be read,
// or an unexpected failure inside an operation.
inline constexpr std::uint8_t kFtpFault = 10;
// The current folder is not known.
inline constexpr std::string_view kUnknownFolder = "~++~";

// What FTPobj needs of its owner.
class tFtpObjOwner {
 public:
  virtual ~tFtpObjOwner() = default;
  virtual tAccountData& FtpAccount() = 0;
  // Line 1 := override 1, else `title`; line 2 := override 2, else `detail`; both
  // overrides are cleared.
  virtual void FtpBeginStatus(const std::string& title, const std::string& detail) = 0;
  // Sets both lines and leaves the overrides as they are.
  virtual void FtpSetLines(const std::string& line1, const std::string& line2) = 0;
  virtual const std::string& FtpLine1() const = 0;
  virtual const std::string& FtpLine2() const = 0;
  // Reports the fraction of the current step and the size of the file being moved; false
  // when the user asked to stop.
  virtual bool FtpReport(float current, std::int64_t bytes) = 0;
};

class FTPobj {
 public:
  explicit FTPobj(tFtpObjOwner& owner);
  // Logs out first when connected.
  ~FTPobj();
  FTPobj(const FTPobj&) = delete;
  FTPobj& operator=(const FTPobj&) = delete;

  // ---- settings ----
  std::string proxyHost;  // empty: no proxy
  std::int32_t proxyPort = 21;
  // Longest wait while the client opens the control connection (name resolution and
  // connect), and longest time a wait may pass without a change of the byte count.
  std::int32_t connectTimeoutMs = 30000;
  std::int32_t transferTimeoutMs = 30000;
  // Local ports for active data connections (0 and 0: any).
  int dataPortRangeStart = 0;
  int dataPortRangeEnd = 0;
  // Receives every command line the client sends (for tests).
  std::function<void(std::string_view line)> commandTrace;

  // ---- state ----
  bool Connected() const { return client_ != nullptr; }
  std::int32_t LastCode() const { return lastCode_; }
  const std::string& LastText() const { return lastText_; }
  // Replaces the last text, for a failure the caller finds in what the server sent.
  void SetLastText(std::string text) { lastText_ = std::move(text); }
  const std::string& CurrentFolder() const { return currentFolder_; }
  const std::string& HomeFolder() const { return homeFolder_; }
  // The client while connected (nullptr otherwise).
  TFtpClient* Client() { return client_.get(); }

  // ---- operations ----
  // "[http://]host[:port][/root folder]": the account's host and root folder. A user part
  // before the host ("user:password@") is dropped.
  void SetServerAddress(std::string_view address);
  std::uint8_t Login();
  void Logout();
  std::uint8_t ChangeFolder(const std::string& base, const std::string& sub, bool createMissing);
  std::uint8_t PutFile(const std::string& localFile, const std::string& remotePath,
                       const std::string& displayName);
  std::uint8_t GetFile(const std::string& localFile, const std::string& remotePath,
                       const std::string& displayName);
  std::uint8_t ListFiles(const std::string& localFile, const std::string& remotePathOrMask);
  std::uint8_t HostCommand(const std::string& command);
  std::uint8_t MakeFolder(const std::string& remotePath);
  std::uint8_t RemoveFolder(const std::string& remotePath);
  std::uint8_t DeleteRemoteFile(const std::string& remotePath);
  // SIZE and MDTM of a file: its size, and its modification time as the tag ("mdtm:" and
  // the server's time; empty when the server does not answer MDTM). crNotFound when SIZE
  // answers 550.
  std::uint8_t StampFile(const std::string& remotePath, std::int64_t& size, std::string& tag);

 private:
  std::uint8_t WaitForClient();
  // ChangeFolder that lets an unexpected failure reach the operation that called it.
  std::uint8_t Change(const std::string& base, const std::string& sub, bool createMissing);
  std::uint8_t Fail(std::uint8_t result, std::string text);
  std::uint8_t Remove(const std::string& remotePath, bool folder);
  void DropClient();

  tFtpObjOwner& owner_;
  std::unique_ptr<TFtpClient> client_;
  std::int32_t lastCode_ = 0;
  std::string lastText_;
  std::string currentFolder_{kUnknownFolder};
  std::string homeFolder_;
  std::int64_t fileSize_ = 0;
  std::int64_t lastByteCount_ = 0;
};

// The folder part and the name part of a remote path: split after its last "\" or ":"
// (a "/" does not split); the folder part keeps the separator.
struct tRemoteParts {
  std::string folder;
  std::string name;
};
tRemoteParts SplitRemotePath(std::string_view path);

// A file size for the status line: "1023 Byte", "1,50 KB", "2,00 MB", "1,00 GB".
std::string TransferSizeText(std::int64_t size);

}  // namespace qb
