/*
 * Runs an FTP session as a step machine over a non-blocking control socket. Each public operation
 * validates its inputs, records itself in op_, sets step_ and queues its first command; Poll then
 * waits on the control, data and listening sockets and sends each readiness event to a handler.
 * Control bytes go through reader_ into OnReply, which switches on step_ to move through login,
 * one-reply commands or transfer setup. End and EndWith close an operation by storing its code,
 * response and error text and clearing op_, so Busy() turns false. Commands wait in output_ until
 * the socket accepts them, and a lost or failed control connection returns the client to
 * NotConnected.
 */
#include "storage/ftp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace qb {

namespace {

// Lowercases ASCII only: bytes outside A to Z, including non-ASCII bytes, pass through unchanged.
std::string Lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

// "ftp" (any case) or a decimal port from 1 to 65535.
std::optional<std::uint16_t> PortNumber(std::string_view port) {
  // The name "ftp" is compared without regard to case and gives 21 before any digit check runs.
  if (Lower(port) == "ftp") return 21;
  // Allowing at most five characters caps the value at 99999, so the loop below cannot overflow
  // int; an empty string is rejected here.
  if (port.empty() || port.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Zero is rejected, as are values above 65535: "8021" gives 8021, while "0" and "70000" give
  // nullopt.
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// A steady clock keeps Poll deadlines unaffected by changes to the wall clock.
std::chrono::steady_clock::time_point Now() {
  return std::chrono::steady_clock::now();
}

}  // namespace

// SendCommand appends CRLF, so a CR or LF inside a property would split it into two commands; this
// throws before anything is queued.
void TFtpClient::CheckLine(const std::string& text, const char* what) {
  if (text.find_first_of("\r\n") != std::string::npos)
    throw EFtpClient(std::string(what) + " contains a line break");
}

TFtpClient::TFtpClient() = default;
TFtpClient::~TFtpClient() = default;

// Passing 0 and 0 skips the range checks and means any port. Otherwise the end must be greater
// than the start, so a one-port range such as 2000,2000 throws, while 0,10 is accepted.
void TFtpClient::SetDataPortRange(int start, int end) {
  const bool none = start == 0 && end == 0;
  if (!none && (start < 0 || start > 65535 || end < 0 || end > 65535 || end <= start))
    throw EFtpClient("Invalid DataPortRange");
  portRangeStart_ = start;
  portRangeEnd_ = end;
}

// ---- starting operations ----

void TFtpClient::CheckCanStart(bool connecting) const {
  // For Connect, busy is checked before connection state. For other operations, not-connected is
  // checked first; during a Connect, step_ is already Resolving, so such a call reports "not
  // ready".
  if (connecting) {
    if (Busy()) throw EFtpClient("FTP component not ready");
    if (step_ != tStep::NotConnected) throw EFtpClient("FTP component already connected");
    return;
  }
  if (step_ == tStep::NotConnected) throw EFtpClient("FTP component not connected");
  if (Busy()) throw EFtpClient("FTP component not ready");
}

// Clears only the shared results; sizeResult_ and dirResult_ are reset by the operations that fill
// them, and step_ is left to the caller.
void TFtpClient::Begin(tOp op) {
  op_ = op;
  statusCode_ = 0;
  lastResponse_.clear();
  errorMessage_.clear();
  byteCount_ = 0;
}

// On success the error text is empty; on failure the response line doubles as the error text.
void TFtpClient::End(int code, const std::string& response, bool success) {
  EndWith(code, response, success ? std::string() : response);
}

void TFtpClient::EndWith(int code, const std::string& response, const std::string& error) {
  statusCode_ = code;
  lastResponse_ = response;
  errorMessage_ = error;
  op_ = tOp::None;
  CloseData();
  // The session stays usable (Ready) only when the control socket is open and past the opening
  // steps; a failed resolve or connect instead tears everything down to NotConnected.
  if (control_.Valid() && !Opening()) {
    step_ = tStep::Ready;
  } else {
    CloseAll();
  }
}

// Behind a proxy, the proxy port is the one connected to, but the target port must still parse
// because it goes into the USER line.
void TFtpClient::Connect() {
  CheckCanStart(true);
  if (userName.empty()) throw EFtpClient("UserName empty");
  if (password.empty()) throw EFtpClient("Password empty");
  CheckLine(userName, "UserName");
  CheckLine(password, "Password");
  CheckLine(hostName, "HostName");
  const bool proxy = connectionType != tFtpConnectionType::Direct;
  const std::optional<std::uint16_t> target = PortNumber(proxy ? proxyPort : port);
  if (!target || (proxy && !PortNumber(port))) throw EFtpClient("Invalid port");
  targetPort_ = *target;
  Begin(tOp::Connect);
  // Leftover reply bytes and unsent commands from an earlier session are dropped so they cannot be
  // read as answers to this login.
  reader_.Clear();
  output_.clear();
  resolver_ = std::make_unique<tNameResolver>(proxy ? proxyHost : hostName);
  step_ = tStep::Resolving;
  // Calling OnResolved at once handles a result that is already available without waiting for the
  // first Poll.
  OnResolved();
}

// Step Command routes the single expected reply to OnCommandReply.
void TFtpClient::SimpleCommand(tOp op, const std::string& line) {
  CheckCanStart(false);
  CheckLine(line, "Command");
  Begin(op);
  step_ = tStep::Command;
  SendCommand(line);
}

void TFtpClient::Pwd() {
  SimpleCommand(tOp::Pwd, "PWD");
}

void TFtpClient::TypeSet() {
  SimpleCommand(tOp::Type, binary ? "TYPE I" : "TYPE A");
}

void TFtpClient::Cwd() {
  // State is checked before the empty argument, so a busy or unconnected client reports that
  // first; SimpleCommand then also rejects line breaks in the argument.
  CheckCanStart(false);
  if (hostDirName.empty()) throw EFtpClient("HostDirName empty");
  SimpleCommand(tOp::Cwd, "CWD " + hostDirName);
}

void TFtpClient::Mkd() {
  CheckCanStart(false);
  if (hostDirName.empty()) throw EFtpClient("HostDirName empty");
  SimpleCommand(tOp::Mkd, "MKD " + hostDirName);
}

void TFtpClient::Rmd() {
  CheckCanStart(false);
  if (hostDirName.empty()) throw EFtpClient("HostDirName empty");
  SimpleCommand(tOp::Rmd, "RMD " + hostDirName);
}

void TFtpClient::Dele() {
  CheckCanStart(false);
  if (hostFileName.empty()) throw EFtpClient("HostFileName empty");
  SimpleCommand(tOp::Dele, "DELE " + hostFileName);
}

void TFtpClient::Size() {
  CheckCanStart(false);
  if (hostFileName.empty()) throw EFtpClient("HostFileName empty");
  // Reset before sending so that a failed or unparsable SIZE never leaves the previous file's size
  // behind.
  sizeResult_ = -1;
  SimpleCommand(tOp::Size, "SIZE " + hostFileName);
}

void TFtpClient::Quote() {
  CheckCanStart(false);
  // Quote sends localFileName verbatim as the whole command line.
  if (localFileName.empty()) throw EFtpClient("LocalFileName empty");
  SimpleCommand(tOp::Quote, localFileName);
}

void TFtpClient::Quit() {
  SimpleCommand(tOp::Quit, "QUIT");
}

void TFtpClient::Put() {
  StartTransfer(tOp::Store);
}

void TFtpClient::Get() {
  StartTransfer(tOp::Retrieve);
}

void TFtpClient::Nlst() {
  StartTransfer(tOp::List);
}

// Only the trace hides the password; the line queued for sending still carries it.
void TFtpClient::SendCommand(const std::string& line) {
  if (commandTrace) {
    if (line.rfind("PASS ", 0) == 0)
      commandTrace("PASS ***");
    else
      commandTrace(line);
  }
  // Whatever the socket does not take now stays in output_, and Poll asks for POLLOUT until
  // output_ is empty.
  output_ += line;
  output_ += "\r\n";
  FlushOutput();
}

// Returns false only when the control connection was lost. A send of 0 bytes counts as a loss with
// error 0, and MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
bool TFtpClient::FlushOutput() {
  while (!output_.empty() && control_.Valid()) {
    const ssize_t sent = ::send(control_.Fd(), output_.data(), output_.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      output_.erase(0, static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (sent < 0 && errno == EINTR) continue;
    ControlLost(sent < 0 ? errno : 0);
    return false;
  }
  return true;
}

// Has no effect when idle. The control connection is closed as well, so the next operation has to
// be Connect.
void TFtpClient::Abort() {
  if (!Busy()) return;
  CloseAll();
  statusCode_ = 426;
  lastResponse_ = "426 Operation aborted.";
  errorMessage_ = lastResponse_;
  op_ = tOp::None;
}

void TFtpClient::CloseAll() {
  CloseData();
  control_.Close();
  resolver_.reset();
  output_.clear();
  reader_.Clear();
  step_ = tStep::NotConnected;
}

// ---- driving ----

void TFtpClient::Poll(int maxWaitMs) {
  // A negative wait is treated as 0, and the first flag guarantees at least one pass even when the
  // wait is zero.
  const auto deadline = Now() + std::chrono::milliseconds(std::max(0, maxWaitMs));
  bool first = true;
  while (Busy()) {
    const auto now = Now();
    if (!first && now >= deadline) return;
    first = false;
    int timeout = static_cast<int>(std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()));
    if (step_ == tStep::Resolving) {
      OnResolved();
      // While the name is still resolving, poll waits at most 5 ms so the result is picked up
      // soon; with no sockets open, poll only sleeps.
      if (step_ == tStep::Resolving) timeout = std::min(timeout, 5);
      if (!Busy()) return;
    }

    pollfd fds[3]{};
    int count = 0;
    int controlIndex = -1, dataIndex = -1, listenIndex = -1;
    if (control_.Valid()) {
      short events = POLLIN;
      // While connecting, only writability signals that the connect has finished, so POLLIN is
      // dropped; otherwise reads are always watched and writes only while output_ is pending.
      if (step_ == tStep::Connecting || !output_.empty()) events |= POLLOUT;
      if (step_ == tStep::Connecting) events = POLLOUT;
      fds[count] = {control_.Fd(), events, 0};
      controlIndex = count++;
    }
    if (data_.Valid()) {
      short events = 0;
      // For STOR, data is written only after a 1xx preliminary reply, so nothing is sent before
      // the server has accepted the transfer.
      if (step_ == tStep::DataConnect)
        events = POLLOUT;
      else if (op_ == tOp::Store)
        events = preliminarySeen_ ? POLLOUT : 0;
      else
        events = POLLIN;
      if (events != 0) {
        fds[count] = {data_.Fd(), events, 0};
        dataIndex = count++;
      }
    }
    // The listening socket is watched only once the transfer command has been sent.
    if (listen_.Valid() && step_ == tStep::Transfer) {
      fds[count] = {listen_.Fd(), POLLIN, 0};
      listenIndex = count++;
    }

    const int ready = ::poll(fds, static_cast<nfds_t>(count), timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready == 0) {
      // A timeout while resolving loops back so the resolver is checked again until the deadline
      // passes.
      if (step_ == tStep::Resolving) continue;
      return;
    }
    // The data connection first: its end may complete a transfer whose final reply is
    // already there.
    if (dataIndex >= 0 && fds[dataIndex].revents != 0 && data_.Fd() == fds[dataIndex].fd) {
      if (step_ == tStep::DataConnect)
        OnDataConnected();
      else if (op_ == tOp::Store)
        OnDataWritable();
      else
        OnDataReadable();
    }
    if (!Busy()) return;
    if (listenIndex >= 0 && fds[listenIndex].revents != 0 && listen_.Fd() == fds[listenIndex].fd)
      OnAccept();
    if (!Busy()) return;
    if (controlIndex >= 0 && fds[controlIndex].revents != 0 &&
        control_.Fd() == fds[controlIndex].fd)
      OnControlEvent(fds[controlIndex].revents);
  }
}

// Running means try again on a later pass. The resolver is dropped before connecting, whether the
// lookup failed or succeeded.
void TFtpClient::OnResolved() {
  if (!resolver_) return;
  const tNameResolver::tState state = resolver_->Poll();
  if (state == tNameResolver::tState::Running) return;
  const bool proxy = connectionType != tFtpConnectionType::Direct;
  const std::string& host = proxy ? proxyHost : hostName;
  if (state == tNameResolver::tState::Failed) {
    resolver_.reset();
    End(500, "500 Unable to resolve host name " + host, false);
    return;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr = resolver_->Address();
  address.sin_port = htons(targetPort_);
  resolver_.reset();
  int error = 0;
  // An invalid descriptor means the connect failed at once, and error holds the number that the
  // message reports.
  control_ = StartConnect(address, error);
  if (!control_) {
    End(500, "500 Unable to connect to " + host + ". (socket error #" + std::to_string(error) + ")",
        false);
    return;
  }
  step_ = tStep::Connecting;
}

void TFtpClient::OnConnected() {
  // PendingError returns the result of the attempted connect; zero moves the client on to waiting
  // for the 220 greeting.
  const int error = PendingError(control_.Fd());
  if (error != 0) {
    const bool proxy = connectionType != tFtpConnectionType::Direct;
    const std::string& host = proxy ? proxyHost : hostName;
    control_.Close();
    End(500, "500 Unable to connect to " + host + ". (socket error #" + std::to_string(error) + ")",
        false);
    return;
  }
  step_ = tStep::Greeting;
}

void TFtpClient::ControlLost(int error) {
  // Only a running operation gets the 500 result; a loss while idle just closes everything and
  // keeps the previous results.
  const bool wasBusy = Busy();
  CloseAll();
  if (wasBusy) {
    const std::string response =
        "500 Control connection closed. (socket error #" + std::to_string(error) + ")";
    statusCode_ = 500;
    lastResponse_ = response;
    errorMessage_ = response;
  }
  op_ = tOp::None;
}

void TFtpClient::OnControlEvent(short events) {
  if (step_ == tStep::Connecting) {
    OnConnected();
    return;
  }
  // Pending commands are flushed first; if the flush found the connection lost, the client is
  // already closed and nothing is read.
  if ((events & POLLOUT) != 0 && !FlushOutput()) return;
  if ((events & (POLLIN | POLLHUP | POLLERR)) == 0) return;

  bool closed = false;
  int closeError = 0;
  char chunk[4096];
  for (;;) {
    // Reads until EAGAIN; a return of 0 means the server closed the connection.
    const ssize_t got = ::recv(control_.Fd(), chunk, sizeof chunk, 0);
    if (got > 0) {
      reader_.Feed(std::string_view(chunk, static_cast<std::size_t>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    closed = true;
    closeError = got < 0 ? errno : 0;
    break;
  }
  // Replies are handled only while an operation runs; once it ends, any remaining replies stay in
  // reader_.
  while (reader_.HasReply() && Busy())
    OnReply(reader_.Take());
  // The connection loss is handled after the replies, so a final reply that arrives together with
  // the close (such as 221 to QUIT) ends the operation normally.
  if (closed) {
    if (Busy()) {
      ControlLost(closeError);
    } else {
      CloseAll();
    }
  }
}

void TFtpClient::OnReply(const tFtpReply& reply) {
  switch (step_) {
    case tStep::Greeting:
      if (reply.code != 220) {
        CloseAll();
        End(reply.code, reply.lastLine, false);
        return;
      }
      step_ = tStep::User;
      // Through a proxy the target is named in the login, and the port is left out when it is 21:
      // port "2121" gives "USER u@h:2121".
      if (connectionType != tFtpConnectionType::Direct) {
        std::string target = hostName;
        const std::string lowerPort = Lower(port);
        if (lowerPort != "ftp" && lowerPort != "21") target += ":" + port;
        SendCommand("USER " + userName + "@" + target);
      } else {
        SendCommand("USER " + userName);
      }
      return;
    case tStep::User:
      // A 331 asks for the password, a 230 means logged in without one, and any other code ends
      // Connect as failed.
      if (reply.code == 331) {
        step_ = tStep::Pass;
        SendCommand("PASS " + password);
      } else {
        End(reply.code, reply.lastLine, reply.code == 230);
      }
      return;
    case tStep::Pass:
      End(reply.code, reply.lastLine, reply.code == 230);
      return;
    case tStep::Command:
      OnCommandReply(reply);
      return;
    case tStep::Pasv:
    case tStep::Epsv:
      OnPassiveReply(reply);
      return;
    case tStep::Port:
      // Active mode: once PORT is accepted, STOR, RETR or NLST is sent.
      if (reply.code == 200)
        SendTransferCommand();
      else
        End(reply.code, reply.lastLine, false);
      return;
    case tStep::DataConnect:
    case tStep::Transfer:
      OnTransferReply(reply);
      return;
    default:
      return;  // nothing outstanding: a stray reply is dropped
  }
}

void TFtpClient::OnCommandReply(const tFtpReply& reply) {
  const int code = reply.code;
  bool success = false;
  switch (op_) {
    case tOp::Pwd:
      // A PWD that succeeds but cannot be parsed leaves an empty folder.
      success = code == 250 || code == 257;
      if (success) dirResult_ = ParseFolderReply(reply.lastLine).value_or("");
      break;
    case tOp::Type:
      success = code == 200;
      break;
    case tOp::Cwd:
      success = code == 200 || code == 250 || code == 257;
      break;
    case tOp::Mkd:
    case tOp::Rmd:
    case tOp::Dele:
      success = code == 250 || code == 257;
      break;
    case tOp::Size:
      success = code == 213;
      // A 213 whose size cannot be parsed still succeeds, with SizeResult -1.
      if (success) sizeResult_ = ParseSizeReply(reply.lastLine).value_or(-1);
      break;
    case tOp::Quote:
      // Any reply ends the step; the caller judges the code.
      EndWith(code, reply.lastLine, code >= 300 ? reply.lastLine : std::string());
      return;
    case tOp::Quit:
      success = code == 221;
      // CloseAll runs after End, so the client is NotConnected even after a successful 221.
      End(code, reply.lastLine, success);
      CloseAll();
      return;
    default:
      break;
  }
  End(code, reply.lastLine, success);
}

}  // namespace qb
