/*
 * Serves HTTP on loopback with one thread per connection: AcceptLoop starts Serve for each
 * connection, and Serve parses requests, logs them under mutex_ and writes whatever the handler
 * returns. The destructor sets stopping_ under the lock and shuts down the client sockets and the
 * listener to end blocked recv and accept calls. It then wakes stalled connections through
 * stopped_ and joins every thread before closing the listener.
 */
#include "support/fixture_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace qb::test {
namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
  // Lengths are compared first, so std::equal never reads past the end of b.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string StatusText(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      // Any other code gets the placeholder phrase "Status".
      return "Status";
  }
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    // Any failed or empty send gives false, and Serve then drops the connection.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string FixtureHttpServer::Request::Header(std::string_view name) const {
  for (const std::string& line : headerLines) {
    const auto colon = line.find(':');
    if (colon == std::string::npos || !SameNoCase(std::string_view(line).substr(0, colon), name))
      continue;
    std::string value = line.substr(colon + 1);
    // Only leading blanks are removed: "Content-Length:  12 " gives "12 ".
    while (!value.empty() && value.front() == ' ')
      value.erase(0, 1);
    return value;
  }
  return {};
}

FixtureHttpServer::FixtureHttpServer(Handler handler) : handler_(std::move(handler)) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

FixtureHttpServer::~FixtureHttpServer() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
    // shutdown, not close: each Serve thread still owns its descriptor and closes it itself, and a
    // shut-down socket makes its blocked recv return.
    for (int fd : clientFds_)
      ::shutdown(fd, SHUT_RDWR);
  }
  stopped_.notify_all();
  ::shutdown(listenFd_, SHUT_RDWR);
  acceptThread_.join();
  // Joined after the accept thread has ended, so threads_ no longer grows while it is walked.
  for (std::thread& thread : threads_)
    thread.join();
  ::close(listenFd_);
}

std::string FixtureHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int FixtureHttpServer::Connections() const {
  std::lock_guard guard(mutex_);
  return connections_;
}

std::vector<FixtureHttpServer::Request> FixtureHttpServer::Requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

FixtureHttpServer::Reply FixtureHttpServer::StallingUploads(const Request& request,
                                                            std::atomic<bool>& uploading) {
  if (request.method == "USERINFO") return Answer(200, "10737418240,0,107374182400,0");
  if (request.method == "PUT") {
    uploading = true;
    return Stall();
  }
  return Answer(404, "Not Found");
}

FixtureHttpServer::Reply FixtureHttpServer::Answer(int status, const std::string& body,
                                                   const std::vector<std::string>& headers) {
  std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
  for (const std::string& line : headers)
    bytes += line + "\r\n";
  // Content-Length always comes after the given headers and counts the bytes of body.
  bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  return Reply{.bytes = bytes, .stall = false, .close = false};
}

void FixtureHttpServer::AcceptLoop() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    // stopping_ is read under the lock, so a connection accepted during shutdown is closed instead
    // of served.
    std::lock_guard guard(mutex_);
    if (fd < 0 || stopping_) {
      if (fd >= 0) ::close(fd);
      if (stopping_) return;
      continue;
    }
    ++connections_;
    clientFds_.push_back(fd);
    threads_.emplace_back([this, fd] { Serve(fd); });
  }
}

void FixtureHttpServer::Serve(int fd) {
  std::string buffer;
  char chunk[16384];
  auto readMore = [&] {
    const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
  };
  for (;;) {
    size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
      if (buffer.size() > (1 << 20) || !readMore()) return;
    Request request;
    std::string head = buffer.substr(0, headEnd);
    // Drops the head and its blank line; what remains may already hold the body or the next
    // request.
    buffer.erase(0, headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto firstBlank = requestLine.find(' ');
    const auto secondBlank = requestLine.find(' ', firstBlank + 1);
    request.method = requestLine.substr(0, firstBlank);
    // The target lies between the first two blanks: "GET /a HTTP/1.1" gives method "GET" and
    // target "/a".
    request.target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    while (lineEnd != std::string::npos) {
      const size_t start = lineEnd + 2;
      lineEnd = head.find("\r\n", start);
      // Each CRLF-separated line after the request line is one header line; the last one runs to
      // the end of the head.
      request.headerLines.push_back(head.substr(start, lineEnd - start));
    }
    const std::string length = request.Header("Content-Length");
    // No Content-Length means an empty body.
    const size_t bodySize = length.empty() ? 0 : std::stoul(length);
    while (buffer.size() < bodySize)
      if (!readMore()) return;
    request.body = buffer.substr(0, bodySize);
    buffer.erase(0, bodySize);
    {
      std::lock_guard guard(mutex_);
      // Logged before the handler runs, so a stalled request already shows in Requests().
      requests_.push_back(request);
    }
    const Reply reply = handler_(request);
    if (!WriteAll(fd, reply.bytes)) break;
    if (reply.stall) {
      std::unique_lock guard(mutex_);
      // A stall holds the connection until the destructor sets stopping_ and notifies.
      stopped_.wait(guard, [this] { return stopping_; });
      break;
    }
    if (reply.close) break;
  }
  std::lock_guard guard(mutex_);
  // Removed under the lock, so the destructor never shuts down a descriptor number that was closed
  // here and reused.
  clientFds_.erase(std::remove(clientFds_.begin(), clientFds_.end(), fd), clientFds_.end());
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace qb::test
