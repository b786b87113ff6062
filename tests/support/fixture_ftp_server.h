#pragma once
// Small FTP servers for the failures no real server makes on request: one that accepts and
// never answers, one that stalls in the middle of a transfer, one that drops the control
// connection, and one that answers from a script (odd greetings, bad passive replies,
// wrong sizes). Each runs on its own thread on 127.0.0.1 and serves one session after
// the other until it is destroyed.
//
// Also a port that never completes a connect (the connect time-out).

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/ftp_socket.h"

namespace qb::test {

class FixtureFtpServer {
 public:
  struct Options {
    // Sent as it is on accepting (line ends included); may hold several lines.
    std::string greeting = "220 Fixture ready.\r\n";
    // False: the server accepts and never sends a byte.
    bool answer = true;
    // Replies by upper-case command word, sent as they are instead of the server's own
    // ("SIZE" -> "213 99\r\n", "RETR" -> "550 No such file.\r\n", "PASV" -> a bad 227).
    std::map<std::string, std::string> replies;
    // The control connection is closed when this command word arrives.
    std::string dropAt;
    // What RETR and NLST send over the data connection.
    std::string retrieveData;
    std::string listData;
    // RETR sends this many bytes of retrieveData and then nothing more, keeping both
    // connections open (-1: no stall).
    std::int64_t stallAfter = -1;
  };

  explicit FixtureFtpServer(Options options);
  ~FixtureFtpServer();
  FixtureFtpServer(const FixtureFtpServer&) = delete;
  FixtureFtpServer& operator=(const FixtureFtpServer&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:<port>"
  std::string Address() const;
  // Every command line received, in order, over all sessions.
  std::vector<std::string> Commands() const;
  // The bytes the last STOR received.
  std::string Stored() const;
  // Sessions accepted so far.
  int Sessions() const;

 private:
  void Run();
  void Session(int control);
  // Waits until `fd` is readable or the server stops; false on stop.
  bool WaitReadable(int fd, int timeoutMs = -1) const;
  void Record(const std::string& line);

  Options options_;
  tFd listen_;
  tFd stopRead_, stopWrite_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> commands_;
  std::string stored_;
  int sessions_ = 0;
  std::thread thread_;
};

// A port on 127.0.0.1 whose listen queue is full: a connect to it is never answered.
class BlackholePort {
 public:
  BlackholePort();
  BlackholePort(const BlackholePort&) = delete;
  BlackholePort& operator=(const BlackholePort&) = delete;
  int Port() const { return port_; }

 private:
  tFd listen_;
  std::vector<tFd> fillers_;
  int port_ = 0;
};

// Fixture options with the given changes.
inline FixtureFtpServer::Options FixtureOptions(
    const std::function<void(FixtureFtpServer::Options&)>& set) {
  FixtureFtpServer::Options options;
  set(options);
  return options;
}

}  // namespace qb::test
