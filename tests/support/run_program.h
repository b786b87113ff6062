#pragma once
// Runs a program of the project as a separate process, as a user would.

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace qb::test {

class TempTree;

// The words of a command line and the argument vector that exec and spawn take: pointers
// into the words, ended by a null pointer.
class CommandLine {
 public:
  explicit CommandLine(std::vector<std::string> words);
  CommandLine(const std::string& program, const std::vector<std::string>& args);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;
  char** Argv() { return argv_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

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
