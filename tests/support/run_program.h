#pragma once
// Runs a program of the project as a separate process, as a user would.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace qb::test {

class TempTree;

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// A program started and not yet waited for: standard input from /dev/null, standard output
// and error collected in files.
class RunningProgram {
 public:
  // Starts `program` with `args` (no shell involved); raises std::runtime_error when it
  // cannot be started.
  RunningProgram(const std::string& program, const std::vector<std::string>& args);
  // Kills the program when it was not waited for.
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t Pid() const { return pid_; }
  // What the program wrote to its error output so far.
  std::string ErrorSoFar() const;
  void Signal(int signal) const;
  // Waits for the end: the exit code (128 + the signal when a signal ended it) and what
  // the program wrote.
  ProgramResult Wait();

 private:
  std::unique_ptr<TempTree> scratch_;
  pid_t pid_ = -1;
};

// Runs `program` with `args` to its end.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace qb::test
