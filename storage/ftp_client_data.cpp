// TFtpClient: the data connection of STOR, RETR and NLST (passive or active), the transfer
// of the local file over it, and the end of a transfer.

#include "storage/ftp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qb {

namespace {

// Size of one piece of a transfer (and of the transfer buffer).
constexpr std::size_t kPieceSize = 128 * 1024;

bool IsLoopback(in_addr address) {
  return (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

void TFtpClient::StartTransfer(tOp op) {
  CheckCanStart(false);
  if (localFileName.empty()) throw EFtpClient("LocalFileName empty");
  if (op != tOp::List && hostFileName.empty()) throw EFtpClient("HostFileName empty");
  CheckLine(hostFileName, "HostFileName");
  Begin(op);
  preliminarySeen_ = false;
  dataDone_ = false;
  fileAtEnd_ = false;
  finalReply_.reset();
  localError_.clear();
  dataError_ = 0;
  bufferStart_ = bufferEnd_ = 0;

  if (op == tOp::Store) {
    localFile_ = tFd(::open(localFileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!localFile_) {
      const std::string response = "426 Unable to open local file " + localFileName;
      End(426, response, false);
      return;
    }
  } else {
    // Emptied only when it holds anything: ext4 writes a file out at its close once it was
    // truncated, also from nothing to nothing.
    localFile_ = tFd(::open(localFileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    struct stat st {};
    if (localFile_ && fstat(localFile_.Fd(), &st) == 0 && st.st_size > 0 &&
        ftruncate(localFile_.Fd(), 0) != 0)
      localFile_ = tFd();
    if (!localFile_) {
      End(550, "Unable to open local file " + localFileName, false);
      return;
    }
  }
  buffer_.resize(kPieceSize);

  if (passive || connectionType != tFtpConnectionType::Direct) {
    step_ = tStep::Pasv;
    SendCommand("PASV");
    return;
  }

  // Active: listen on the address the server knows us by, then tell it with PORT.
  const std::optional<sockaddr_in> local = LocalAddress(control_.Fd());
  const std::optional<sockaddr_in> peer = PeerAddress(control_.Fd());
  if (!local || !peer) {
    EndWith(425, "", "Unable to establish data connection, error #" + std::to_string(errno));
    return;
  }
  in_addr ip = local->sin_addr;
  // Over the loopback interface the loopback address is announced.
  if (IsLoopback(peer->sin_addr)) ip.s_addr = htonl(INADDR_LOOPBACK);
  int error = 0;
  if (portRangeStart_ == 0 && portRangeEnd_ == 0) {
    listen_ = ListenOn(ip, 0, error);
  } else {
    for (int candidate = portRangeStart_; candidate <= portRangeEnd_ && !listen_; ++candidate) {
      listen_ = ListenOn(ip, static_cast<std::uint16_t>(candidate), error);
      if (!listen_ && error != EADDRINUSE) break;
    }
    if (!listen_ && error == EADDRINUSE) {
      EndWith(425, "", "All ports in DataPortRange are in use");
      return;
    }
  }
  if (!listen_) {
    EndWith(425, "", "Data connection bind failed, error #" + std::to_string(error));
    return;
  }
  const std::optional<sockaddr_in> bound = LocalAddress(listen_.Fd());
  if (!bound) {
    EndWith(425, "", "Data connection bind failed, error #" + std::to_string(errno));
    return;
  }
  const std::uint32_t a = ntohl(ip.s_addr);
  const std::uint16_t p = ntohs(bound->sin_port);
  step_ = tStep::Port;
  SendCommand("PORT " + std::to_string(a >> 24) + "," + std::to_string((a >> 16) & 255) + "," +
              std::to_string((a >> 8) & 255) + "," + std::to_string(a & 255) + "," +
              std::to_string(p >> 8) + "," + std::to_string(p & 255));
}

void TFtpClient::SendTransferCommand() {
  const char* verb = op_ == tOp::Store ? "STOR" : op_ == tOp::Retrieve ? "RETR" : "NLST";
  step_ = tStep::Transfer;
  SendCommand(hostFileName.empty() ? std::string(verb) : std::string(verb) + " " + hostFileName);
}

void TFtpClient::CloseData() {
  // A data connection still open here did not end normally: it is broken off so that the
  // server does not take the part it has for the whole file.
  data_.Reset();
  listen_.Close();
  localFile_.Close();
  buffer_.clear();
  buffer_.shrink_to_fit();
  bufferStart_ = bufferEnd_ = 0;
}

void TFtpClient::OnPassiveReply(const tFtpReply& reply) {
  // A server that does not know PASV (or refuses it) is asked for an extended passive
  // address: the port alone, on the address of the control connection.
  if (step_ == tStep::Pasv && (reply.code == 500 || reply.code == 502 || reply.code == 504)) {
    step_ = tStep::Epsv;
    SendCommand("EPSV");
    return;
  }
  const int expected = step_ == tStep::Epsv ? 229 : 227;
  if (reply.code != expected) {
    End(reply.code, reply.lastLine, false);
    return;
  }
  sockaddr_in target{};
  target.sin_family = AF_INET;
  if (expected == 229) {
    const std::optional<std::uint16_t> dataPort = ParseExtendedPassiveReply(reply.lastLine);
    const std::optional<sockaddr_in> peer = PeerAddress(control_.Fd());
    if (!dataPort || !peer) {
      EndWith(425, reply.lastLine,
              "Unable to establish data connection, no port in reply: " + reply.lastLine);
      return;
    }
    target.sin_addr = peer->sin_addr;
    target.sin_port = htons(*dataPort);
  } else {
    const std::optional<tPassiveAddress> address = ParsePassiveReply(reply.lastLine);
    if (!address) {
      EndWith(425, reply.lastLine,
              "Unable to establish data connection, no address in reply: " + reply.lastLine);
      return;
    }
    std::memcpy(&target.sin_addr, address->ip.data(), 4);
    target.sin_port = htons(address->port);
  }
  int error = 0;
  data_ = StartConnect(target, error);
  if (!data_) {
    EndWith(425, reply.lastLine,
            "Unable to establish data connection, error #" + std::to_string(error));
    return;
  }
  step_ = tStep::DataConnect;
}

void TFtpClient::OnDataConnected() {
  const int error = PendingError(data_.Fd());
  if (error != 0) {
    EndWith(425, lastResponse_,
            "Unable to establish data connection, error #" + std::to_string(error));
    return;
  }
  SendTransferCommand();
}

void TFtpClient::OnAccept() {
  const int fd = ::accept4(listen_.Fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;  // nothing (yet); the watchdog of the caller bounds the wait
  tFd accepted(fd);
  // Only the server may connect: a stranger on the port is turned away.
  const std::optional<sockaddr_in> from = PeerAddress(accepted.Fd());
  const std::optional<sockaddr_in> server = PeerAddress(control_.Fd());
  if (!from || !server || from->sin_addr.s_addr != server->sin_addr.s_addr) return;
  data_ = std::move(accepted);
  listen_.Close();
}

void TFtpClient::OnTransferReply(const tFtpReply& reply) {
  if (reply.code >= 100 && reply.code < 200) {
    preliminarySeen_ = true;
    return;
  }
  if (reply.code >= 200 && reply.code < 300) {
    finalReply_ = reply;
    FinishTransferIfDone();
    return;
  }
  // A local failure counts before the server's answer to the broken transfer.
  if (!localError_.empty())
    EndWith(426, reply.lastLine, localError_);
  else
    End(reply.code, reply.lastLine, false);
}

void TFtpClient::OnDataReadable() {
  for (;;) {
    const ssize_t got = ::recv(data_.Fd(), buffer_.data(), buffer_.size(), 0);
    if (got > 0) {
      byteCount_ += got;
      const char* at = buffer_.data();
      std::size_t left = static_cast<std::size_t>(got);
      while (left > 0) {
        const ssize_t written = ::write(localFile_.Fd(), at, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
          localError_ = "! Error writing local file";
          data_.Reset();
          dataDone_ = true;
          FinishTransferIfDone();
          return;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
      }
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (got < 0) dataError_ = errno;
    data_.Close();
    dataDone_ = true;
    FinishTransferIfDone();
    return;
  }
}

void TFtpClient::OnDataWritable() {
  for (;;) {
    if (bufferStart_ == bufferEnd_) {
      if (fileAtEnd_) break;
      const ssize_t got = ::read(localFile_.Fd(), buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        localError_ = "426 Unable to read local file " + localFileName;
        data_.Reset();
        dataDone_ = true;
        FinishTransferIfDone();
        return;
      }
      bufferStart_ = 0;
      bufferEnd_ = static_cast<std::size_t>(got);
      if (got == 0) {
        fileAtEnd_ = true;
        break;
      }
    }
    const ssize_t sent =
        ::send(data_.Fd(), buffer_.data() + bufferStart_, bufferEnd_ - bufferStart_, MSG_NOSIGNAL);
    if (sent > 0) {
      bufferStart_ += static_cast<std::size_t>(sent);
      byteCount_ += sent;
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    dataError_ = sent < 0 ? errno : EPIPE;
    data_.Reset();
    dataDone_ = true;
    FinishTransferIfDone();
    return;
  }
  // Everything is sent: closing the data connection tells the server the file is complete.
  data_.Close();
  dataDone_ = true;
  FinishTransferIfDone();
}

void TFtpClient::FinishTransferIfDone() {
  if (!dataDone_) return;
  if (!localError_.empty()) {
    // The server's answer to the broken transfer is awaited so that the control connection
    // stays in step; then the local failure is what counts.
    if (!finalReply_) return;
    EndWith(426, finalReply_->lastLine, localError_);
    return;
  }
  if (!finalReply_) return;
  if (dataError_ != 0) {
    const std::string response = "451 Data connection lost, error #" + std::to_string(dataError_);
    EndWith(451, response, response);
    return;
  }
  End(finalReply_->code, finalReply_->lastLine, true);
}

}  // namespace qb
