/*
 * Provides the raw socket helpers: an owning descriptor that closes once, non-blocking IPv4
 * sockets that either start a connect or listen, local and peer address queries, and a host lookup
 * moved off the caller's thread. Socket makers return a tFd that is invalid on failure and put the
 * errno into their out-parameter. tNameResolver and its detached thread share a mutex-guarded
 * block through a shared_ptr. The thread writes the result and sets done last, and Poll copies the
 * result into the resolver's own fields once done is seen.
 */
#include "storage/ftp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>

namespace qb {

void tFd::Close() {
  // Setting fd_ to -1 makes a second Close, or the destructor after Close, a no-op instead of
  // closing a descriptor number that may already be reused.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void tFd::Reset() {
  if (fd_ >= 0) {
    // Linger on with a zero timeout makes close drop unsent data and send a reset instead of a
    // normal end.
    const linger hard{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  Close();
}

tFd StartConnect(const sockaddr_in& address, int& error) {
  error = 0;
  tFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) {
    error = errno;
    return socket;
  }
  // EINPROGRESS is the usual answer of a non-blocking connect: the socket stays valid with error
  // 0, and the outcome later shows in SO_ERROR, which PendingError reads.
  if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      errno != EINPROGRESS) {
    error = errno;
    socket.Close();
  }
  return socket;
}

int PendingError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // A failing getsockopt reports its own errno, so the caller sees a nonzero error either way.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

tFd ListenOn(in_addr ip, std::uint16_t port, int& error) {
  error = 0;
  tFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) {
    error = errno;
    return socket;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr = ip;
  address.sin_port = htons(port);
  if (::bind(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.Fd(), 1) != 0) {
    error = errno;
    socket.Close();
  }
  return socket;
}

namespace {

std::optional<sockaddr_in> AddressOf(int fd, bool peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  const int result = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length)
                          : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // Any family other than AF_INET, such as an IPv6 socket, gives nullopt.
  if (result != 0 || address.sin_family != AF_INET) return std::nullopt;
  return address;
}

}  // namespace

std::optional<sockaddr_in> LocalAddress(int fd) {
  return AddressOf(fd, false);
}

std::optional<sockaddr_in> PeerAddress(int fd) {
  return AddressOf(fd, true);
}

std::optional<in_addr> NumericAddress(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return address;
}

struct tNameResolver::tShared {
  std::mutex mutex;
  bool done = false;
  bool found = false;
  in_addr address{};
};

tNameResolver::tNameResolver(const std::string& host) {
  if (const std::optional<in_addr> numeric = NumericAddress(host)) {
    address_ = *numeric;
    state_ = tState::Done;
    return;
  }
  if (host.empty()) {
    state_ = tState::Failed;
    return;
  }
  shared_ = std::make_shared<tShared>();
  try {
    // The thread holds its own copies of shared_ and host, so both outlive a resolver destroyed
    // before the lookup ends; being detached, it is never joined.
    std::thread([shared = shared_, host] {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* found = nullptr;
      const int result = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
      // The lock is taken only after getaddrinfo returns, so Poll never waits for the lookup
      // itself.
      const std::lock_guard lock(shared->mutex);
      if (result == 0 && found != nullptr && found->ai_family == AF_INET) {
        shared->address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        shared->found = true;
      }
      if (found != nullptr) ::freeaddrinfo(found);
      // done is set last under the lock, so Poll never sees done with address and found half
      // written.
      shared->done = true;
    }).detach();
  } catch (const std::system_error&) {
    state_ = tState::Failed;
    shared_.reset();
  }
}

tNameResolver::~tNameResolver() = default;

tNameResolver::tState tNameResolver::Poll() {
  // Numeric, empty and failed-start hosts have no shared_ and a final state already, so they
  // return without locking.
  if (state_ != tState::Running || !shared_) return state_;
  const std::lock_guard lock(shared_->mutex);
  if (shared_->done) {
    state_ = shared_->found ? tState::Done : tState::Failed;
    address_ = shared_->address;
  }
  return state_;
}

}  // namespace qb
