#pragma once
// A small HTTP server on 127.0.0.1 for what a real server does not do on request: answers
// exactly as a test writes them, garbage, an answer that stops half-way, a connection that
// is accepted and never answered. Requests on one connection are served one after another
// (keep-alive) until the reply says otherwise.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qb::test {

class FixtureHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;  // as in the request line
    std::vector<std::string> headerLines;
    std::string body;
    // The value of the first header of that name (without regard to case), or "".
    std::string Header(std::string_view name) const;
  };
  struct Reply {
    std::string bytes;   // written as they are
    bool stall = false;  // afterwards: keep the connection open, say nothing more
    bool close = false;  // afterwards: close the connection
  };
  using Handler = std::function<Reply(const Request&)>;

  explicit FixtureHttpServer(Handler handler);
  ~FixtureHttpServer();
  FixtureHttpServer(const FixtureHttpServer&) = delete;
  FixtureHttpServer& operator=(const FixtureHttpServer&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string Url(const std::string& path = "/") const;
  int Connections() const;
  std::vector<Request> Requests() const;

  // A complete answer with a Content-Length.
  static Reply Answer(int status, const std::string& body,
                      const std::vector<std::string>& headers = {});
  // Accepts every request and never answers.
  static Reply Stall() { return Reply{.bytes = "", .stall = true, .close = false}; }
  // A WebDAV server that answers the quota and has no index, and that receives an upload
  // without ever answering it (a run then waits in the middle of the upload); `uploading`
  // becomes true at the first upload.
  static Reply StallingUploads(const Request& request, std::atomic<bool>& uploading);

 private:
  void AcceptLoop();
  void Serve(int fd);

  Handler handler_;
  int listenFd_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  bool stopping_ = false;
  int connections_ = 0;
  std::vector<Request> requests_;
  std::vector<int> clientFds_;
  std::vector<std::thread> threads_;
  std::thread acceptThread_;
};

}  // namespace qb::test
