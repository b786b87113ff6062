#pragma once
// TFtpClient: the FTP client (RFC 959) under FTPobj. One control connection and one data
// connection per transfer, over non-blocking IPv4 sockets.
//
// Every operation is asynchronous: the call checks its arguments, sends the first command
// and returns at once. The caller then drives the client by calling Poll, which waits for
// socket events for a short while and handles them; when the operation has ended
// (successfully or not) Busy() turns false and StatusCode(), LastResponse() and
// ErrorMessage() tell how it ended. Nothing runs between Poll calls and no thread is
// involved (only a host name is resolved on a helper thread). Calls that cannot start
// raise EFtpClient; failures of a running operation never raise.
//
// Local failures are reported as if the server had replied: a local file that cannot be
// opened for sending ends with 426 "426 Unable to open local file <name>", one that cannot
// be opened for writing with 550 "Unable to open local file <name>", a local file that
// cannot be written during a transfer with 426 "! Error writing local file", a data
// connection that cannot be made with 425, the loss of the control connection with 500
// "500 Control connection closed. (socket error #<errno>)", and an aborted operation with
// 426 "426 Operation aborted.".

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "storage/ftp_reply.h"
#include "storage/ftp_socket.h"

namespace qb {

// A call that cannot start: "FTP component not ready", "FTP component already connected",
// "FTP component not connected", "UserName empty", "Password empty", "HostDirName empty",
// "HostFileName empty", "LocalFileName empty", and invalid properties.
class EFtpClient : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class tFtpConnectionType {
  Direct,
  Proxy  // through an FTP proxy: the login names the target; always passive
};

class TFtpClient {
 public:
  TFtpClient();
  ~TFtpClient();
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  // ---- properties ----
  std::string hostName;
  std::string port = "ftp";  // "ftp" (21) or a decimal port number
  std::string userName;
  std::string password;
  std::string hostDirName;    // argument of CWD, MKD, RMD
  std::string hostFileName;   // argument of SIZE, STOR, RETR, DELE, NLST
  std::string localFileName;  // file of STOR, RETR, NLST; the command line of Quote
  bool binary = false;        // TYPE I when true, TYPE A when false
  bool passive = false;       // PASV when true, PORT when false
  tFtpConnectionType connectionType = tFtpConnectionType::Direct;
  std::string proxyHost;
  std::string proxyPort = "ftp";
  // Every command line as it is sent (the password of PASS replaced by "***"); for tests.
  std::function<void(std::string_view line)> commandTrace;

  // Local ports for active data connections; 0 and 0 (the default) for any port. Each must
  // be 0 to 65535 and the end greater than the start, else EFtpClient.
  void SetDataPortRange(int start, int end);
  int DataPortRangeStart() const { return portRangeStart_; }
  int DataPortRangeEnd() const { return portRangeEnd_; }

  // ---- state and results ----
  // An operation is running.
  bool Busy() const { return op_ != tOp::None; }
  // The control connection is being opened (name resolution and connect).
  bool Opening() const { return step_ == tStep::Resolving || step_ == tStep::Connecting; }
  bool Connected() const { return control_.Valid() && !Opening(); }
  int StatusCode() const { return statusCode_; }
  const std::string& LastResponse() const { return lastResponse_; }
  // Why the last operation failed (the reply line or a local failure text); empty after
  // success.
  const std::string& ErrorMessage() const { return errorMessage_; }
  // Data bytes moved by the current (or last) transfer.
  std::int64_t ByteCount() const { return byteCount_; }
  // The size of the last SIZE reply, -1 when it held no size.
  std::int64_t SizeResult() const { return sizeResult_; }
  // The folder of the last PWD reply.
  const std::string& DirResult() const { return dirResult_; }

  // ---- operations ----
  void Connect();  // open, greeting 220, USER (331 or 230), PASS (230)
  void Pwd();      // 250, 257
  void TypeSet();  // 200
  void Cwd();      // 200, 250, 257
  void Mkd();      // 250, 257
  void Rmd();      // 250, 257
  void Dele();     // 250, 257
  void Size();     // 213
  void Put();      // STOR: 1xx, then 2xx
  void Get();      // RETR: 1xx, then 2xx
  void Nlst();     // NLST: 1xx, then 2xx
  void Quote();    // the local file name sent as it is; any reply ends it
  void Quit();     // 221; the connection is closed
  // Ends the running operation at once with 426 "426 Operation aborted." and closes all
  // connections (the control connection is out of step once a reply is outstanding).
  void Abort();

  // Waits up to `maxWaitMs` for socket events and handles them; returns earlier when the
  // operation has ended.
  void Poll(int maxWaitMs);

 private:
  enum class tOp {
    None,
    Connect,
    Pwd,
    Type,
    Cwd,
    Mkd,
    Rmd,
    Dele,
    Size,
    Store,
    Retrieve,
    List,
    Quote,
    Quit
  };
  enum class tStep {
    NotConnected,
    Resolving,
    Connecting,
    Greeting,
    User,
    Pass,
    Ready,
    Command,      // a one-reply command is outstanding
    Pasv,         // PASV sent
    Epsv,         // EPSV sent (the server did not know PASV)
    DataConnect,  // connecting to the passive address
    Port,         // PORT sent
    Transfer      // STOR, RETR or NLST sent
  };

  // Text that goes into a command line must not end the line early.
  static void CheckLine(const std::string& text, const char* what);
  void CheckCanStart(bool connecting) const;
  void Begin(tOp op);
  void End(int code, const std::string& response, bool success);
  void EndWith(int code, const std::string& response, const std::string& error);
  void SimpleCommand(tOp op, const std::string& line);
  void StartTransfer(tOp op);
  void SendTransferCommand();
  void SendCommand(const std::string& line);
  void CloseData();
  void CloseAll();

  void OnResolved();
  void OnConnected();
  void OnControlEvent(short events);
  void OnReply(const tFtpReply& reply);
  void OnCommandReply(const tFtpReply& reply);
  void OnTransferReply(const tFtpReply& reply);
  void OnPassiveReply(const tFtpReply& reply);
  void OnDataConnected();
  void OnAccept();
  void OnDataReadable();
  void OnDataWritable();
  void FinishTransferIfDone();
  void ControlLost(int error);
  bool FlushOutput();

  tOp op_ = tOp::None;
  tStep step_ = tStep::NotConnected;
  int statusCode_ = 0;
  std::string lastResponse_;
  std::string errorMessage_;
  std::int64_t byteCount_ = 0;
  std::int64_t sizeResult_ = -1;
  std::string dirResult_;
  int portRangeStart_ = 0;
  int portRangeEnd_ = 0;

  // control connection
  std::unique_ptr<tNameResolver> resolver_;
  std::uint16_t targetPort_ = 21;
  tFd control_;
  std::string output_;  // command bytes not yet sent
  tFtpReplyReader reader_;

  // data connection of the running transfer
  tFd listen_;
  tFd data_;
  tFd localFile_;
  std::vector<char> buffer_;
  std::size_t bufferStart_ = 0;
  std::size_t bufferEnd_ = 0;
  bool preliminarySeen_ = false;
  bool dataDone_ = false;
  bool fileAtEnd_ = false;
  std::optional<tFtpReply> finalReply_;
  std::string localError_;
  int dataError_ = 0;
};

}  // namespace qb
