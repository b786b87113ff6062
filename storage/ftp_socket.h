#pragma once
// The socket plumbing under the FTP client: an owning socket handle, non-blocking IPv4
// connects and listens, and a name resolution that does not block the caller.

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qb {

// An owned file descriptor (a socket or a local file), closed by its destructor.
class tFd {
 public:
  tFd() = default;
  explicit tFd(int fd) : fd_(fd) {}
  ~tFd() { Close(); }
  tFd(tFd&& other) noexcept : fd_(other.Release()) {}
  tFd& operator=(tFd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }
  tFd(const tFd&) = delete;
  tFd& operator=(const tFd&) = delete;

  int Fd() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  explicit operator bool() const { return Valid(); }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Close();
  // Closes so that the peer sees a reset instead of a normal end (for a transfer that was
  // broken off: the peer must not take what it received for the whole).
  void Reset();

 private:
  int fd_ = -1;
};

// A non-blocking TCP socket connecting to `address`: the connect is under way (or done)
// when the socket is valid; otherwise `error` holds the errno.
tFd StartConnect(const sockaddr_in& address, int& error);

// The pending error of a socket (SO_ERROR), 0 when none.
int PendingError(int fd);

// A non-blocking listening TCP socket on `ip` and `port` (0: any port); `error` holds the
// errno when it cannot be made.
tFd ListenOn(in_addr ip, std::uint16_t port, int& error);

// The local or remote IPv4 address of a connected socket.
std::optional<sockaddr_in> LocalAddress(int fd);
std::optional<sockaddr_in> PeerAddress(int fd);

// The numeric IPv4 address of a text such as "127.0.0.1".
std::optional<in_addr> NumericAddress(const std::string& text);

// Resolves a host name to an IPv4 address without blocking the caller: a numeric address
// at once, a name on a helper thread whose result is fetched by Poll. Dropping the
// resolver while the thread still runs is safe: the thread finishes on its own.
class tNameResolver {
 public:
  enum class tState { Running, Done, Failed };

  explicit tNameResolver(const std::string& host);
  tNameResolver(const tNameResolver&) = delete;
  tNameResolver& operator=(const tNameResolver&) = delete;
  ~tNameResolver();

  tState Poll();
  // Valid once Poll gave Done.
  in_addr Address() const { return address_; }

 private:
  struct tShared;
  std::shared_ptr<tShared> shared_;
  tState state_ = tState::Running;
  in_addr address_{};
};

}  // namespace qb
