#pragma once
// What the main window needs of the program's life without windows: the data directory
// opened (lock, log, settings keys, temporary clean-up, model trees, the worker with its
// connection), the worker's start-up and the end that writes the index. In the program it
// is the core's tProgramLife; tests give the window a life on a connection of their own.

#include <memory>
#include <string>

namespace qb {
class tHost;
class tWorker;
struct tModelRoots;
}  // namespace qb

namespace qb::windows {

class tWindowLife {
 public:
  virtual ~tWindowLife() = default;
  // False with a German `error`.
  virtual bool Open(std::string& error) = 0;
  // The worker's start-up (account file and index); `mustShow` when the set-up ran.
  virtual bool StartUp(bool& mustShow) = 0;
  // The end: the index-changed flag kept, the index written unless `startFailed`. False
  // with a German `error` when the index could not be written.
  virtual bool Close(bool startFailed, std::string* error) = 0;
  virtual tWorker& Worker() = 0;
  virtual tModelRoots& Roots() = 0;
};

// The program's life (the core's tProgramLife) on `host`.
std::unique_ptr<tWindowLife> MakeProgramLife(tHost& host);

}  // namespace qb::windows
