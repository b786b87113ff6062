/*
 * Runs small FTP servers on loopback sockets. The constructor binds a listener on a kernel-chosen
 * port, makes a stop pipe and starts one thread in Run. That thread accepts a control connection,
 * serves it to the end in Session and only then accepts the next. Every blocking wait goes through
 * WaitReadable, which also watches the pipe, so the destructor's single byte ends any wait and the
 * thread can be joined. Commands, the last STOR payload and the session count are shared with the
 * test thread under mutex_.
 */
#include "support/fixture_ftp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace qb::test {

namespace {

// Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads back
// into `port`.
tFd ListenLocal(int backlog, int& port) {
  tFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) throw std::runtime_error("socket failed");
  const int on = 1;
  ::setsockopt(fd.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.Fd(), backlog) != 0)
    throw std::runtime_error("bind or listen failed");
  socklen_t length = sizeof address;
  ::getsockname(fd.Fd(), reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE; any
    // error other than EINTR ends the send without notice.
    const ssize_t sent = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    done += static_cast<std::size_t>(sent);
  }
}

// ASCII only: "retr" becomes "RETR", so command words match in any case.
std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

}  // namespace

FixtureFtpServer::FixtureFtpServer(Options options) : options_(std::move(options)) {
  listen_ = ListenLocal(8, port_);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  stopRead_ = tFd(pipe[0]);
  stopWrite_ = tFd(pipe[1]);
  // Started last, because Run uses listen_ and the stop pipe from its first line.
  thread_ = std::thread([this] { Run(); });
}

FixtureFtpServer::~FixtureFtpServer() {
  const char stop = 1;
  // The byte is never read, so the pipe stays readable and every later WaitReadable also returns
  // false, which ends both Session and Run.
  [[maybe_unused]] const ssize_t written = ::write(stopWrite_.Fd(), &stop, 1);
  thread_.join();
}

std::string FixtureFtpServer::Address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> FixtureFtpServer::Commands() const {
  const std::lock_guard lock(mutex_);
  return commands_;
}

std::string FixtureFtpServer::Stored() const {
  const std::lock_guard lock(mutex_);
  return stored_;
}

int FixtureFtpServer::Sessions() const {
  const std::lock_guard lock(mutex_);
  return sessions_;
}

void FixtureFtpServer::Record(const std::string& line) {
  const std::lock_guard lock(mutex_);
  commands_.push_back(line);
}

bool FixtureFtpServer::WaitReadable(int fd, int timeoutMs) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopRead_.Fd(), POLLIN, 0}};
  for (;;) {
    const int ready = ::poll(fds, 2, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    // The stop is checked before fd, so it wins even when data is waiting; a time-out or a poll
    // error also gives false.
    if (fds[1].revents != 0) return false;
    return true;
  }
}

void FixtureFtpServer::Run() {
  while (WaitReadable(listen_.Fd())) {
    const tFd control(::accept4(listen_.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!control) continue;
    {
      const std::lock_guard lock(mutex_);
      ++sessions_;
    }
    // Served on this thread, so a second client waits in the backlog of 8 until this session
    // returns.
    Session(control.Fd());
  }
}

void FixtureFtpServer::Session(int control) {
  if (!options_.answer) {
    // Never a byte: wait until the client gives up or the server stops.
    char sink[256];
    while (WaitReadable(control))
      if (::recv(control, sink, sizeof sink, 0) <= 0) return;
    return;
  }
  SendAll(control, options_.greeting);
  tFd passive;           // listening data socket after PASV
  sockaddr_in active{};  // the client's address after PORT
  bool haveActive = false;
  // Bytes received but not yet split into lines: one recv may carry part of a command or several
  // commands.
  std::string pending;
  char chunk[4096];

  // The data connection of a transfer: accepted (passive) or made (active).
  auto openData = [&]() -> tFd {
    // A passive listener takes precedence over PORT. It is closed after one accept, so each
    // transfer needs its own PASV or EPSV, and PORT too is used only once.
    if (passive) {
      if (!WaitReadable(passive.Fd(), 5000)) return tFd();
      tFd fd(::accept4(passive.Fd(), nullptr, nullptr, SOCK_CLOEXEC));
      passive.Close();
      return fd;
    }
    if (haveActive) {
      haveActive = false;
      tFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      if (::connect(fd.Fd(), reinterpret_cast<sockaddr*>(&active), sizeof active) != 0)
        return tFd();
      return fd;
    }
    return tFd();
  };

  for (;;) {
    const std::size_t end = pending.find('\n');
    if (end == std::string::npos) {
      if (!WaitReadable(control)) break;
      const ssize_t got = ::recv(control, chunk, sizeof chunk, 0);
      if (got <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Record(line);
    // The word is what comes before the first blank: "retr a.txt" gives "RETR" and the argument
    // "a.txt".
    const std::string word = Upper(line.substr(0, line.find(' ')));
    const std::string argument =
        line.find(' ') == std::string::npos ? std::string() : line.substr(line.find(' ') + 1);
    // dropAt is checked before the scripted replies, so that command gets no answer at all.
    if (word == options_.dropAt) break;
    // A scripted reply replaces all built-in handling: a scripted "PASV" sends its text but opens
    // no passive listener.
    if (const auto scripted = options_.replies.find(word); scripted != options_.replies.end()) {
      SendAll(control, scripted->second);
      continue;
    }
    if (word == "USER") {
      SendAll(control, "331 Password required.\r\n");
    } else if (word == "PASS") {
      SendAll(control, "230 Logged in.\r\n");
    } else if (word == "PWD") {
      SendAll(control, "257 \"/\" is the current directory.\r\n");
    } else if (word == "TYPE") {
      SendAll(control, "200 Type set.\r\n");
    } else if (word == "CWD") {
      SendAll(control, "250 OK.\r\n");
    } else if (word == "DELE" || word == "RMD") {
      SendAll(control, "250 Done.\r\n");
    } else if (word == "MKD") {
      SendAll(control, "257 Created.\r\n");
    } else if (word == "SIZE") {
      // SIZE reports the length of retrieveData, or of the last STOR when retrieveData is empty;
      // the lock guards stored_.
      const std::lock_guard lock(mutex_);
      SendAll(control,
              "213 " +
                  std::to_string(options_.retrieveData.empty() ? stored_.size()
                                                               : options_.retrieveData.size()) +
                  "\r\n");
    } else if (word == "QUIT") {
      SendAll(control, "221 Bye.\r\n");
      break;
    } else if (word == "PASV") {
      int port = 0;
      passive = ListenLocal(1, port);
      // The port as the two bytes of a 227 reply: 50123 gives 195,203, since 195*256+203 = 50123.
      SendAll(control, "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
                           std::to_string(port % 256) + ").\r\n");
    } else if (word == "EPSV") {
      int port = 0;
      passive = ListenLocal(1, port);
      SendAll(control, "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n");
    } else if (word == "PORT") {
      unsigned n[6] = {};
      if (std::sscanf(argument.c_str(), "%u,%u,%u,%u,%u,%u", &n[0], &n[1], &n[2], &n[3], &n[4],
                      &n[5]) != 6) {
        SendAll(control, "501 Bad PORT.\r\n");
        continue;
      }
      active = {};
      active.sin_family = AF_INET;
      active.sin_addr.s_addr = htonl((n[0] << 24) | (n[1] << 16) | (n[2] << 8) | n[3]);
      active.sin_port = htons(static_cast<std::uint16_t>(n[4] * 256 + n[5]));
      haveActive = true;
      SendAll(control, "200 PORT ok.\r\n");
    } else if (word == "RETR" || word == "NLST" || word == "STOR") {
      tFd data = openData();
      if (!data) {
        SendAll(control, "425 Can't open data connection.\r\n");
        continue;
      }
      SendAll(control, "150 Opening data connection.\r\n");
      if (word == "STOR") {
        std::string received;
        for (;;) {
          // The upload ends when the client closes the data connection.
          if (!WaitReadable(data.Fd())) break;
          const ssize_t got = ::recv(data.Fd(), chunk, sizeof chunk, 0);
          if (got <= 0) break;
          received.append(chunk, static_cast<std::size_t>(got));
        }
        const std::lock_guard lock(mutex_);
        // Each STOR replaces stored_, so Stored() holds only the last upload.
        stored_ = std::move(received);
      } else {
        const std::string& bytes = word == "RETR" ? options_.retrieveData : options_.listData;
        // stallAfter 0 sends nothing and still stalls; the session then ends with no 226.
        if (word == "RETR" && options_.stallAfter >= 0) {
          SendAll(data.Fd(), bytes.substr(0, static_cast<std::size_t>(options_.stallAfter)));
          // Stalled: nothing more until the client gives up or the server stops.
          while (WaitReadable(control))
            if (::recv(control, chunk, sizeof chunk, 0) <= 0) break;
          return;
        }
        SendAll(data.Fd(), bytes);
      }
      // For RETR and NLST, closing the data connection before the 226 marks the end of the bytes.
      data.Close();
      SendAll(control, "226 Transfer complete.\r\n");
    } else {
      SendAll(control, "500 Unknown command.\r\n");
    }
  }
}

BlackholePort::BlackholePort() {
  // Backlog 0 and nobody ever accepts: the four fillers below take up the queue.
  listen_ = ListenLocal(0, port_);
  // Fill the queue: further connects get no answer to their SYN.
  for (int i = 0; i < 4; ++i) {
    tFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::connect(fd.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(std::move(fd));
  }
  // Gives the fillers' handshakes time to land in the queue before a test connects.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace qb::test
