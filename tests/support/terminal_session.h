#pragma once
// A program on a pseudo-terminal of its own, driven as a person at the keyboard drives it:
// wait for a prompt, type a line, read what the screen shows.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace qb::test {

class TerminalSession {
 public:
  // Starts `program` with `args` (no shell involved) with standard input, output and error
  // on a new pseudo-terminal; raises std::runtime_error when it cannot be started.
  TerminalSession(const std::string& program, const std::vector<std::string>& args);
  // Kills the program when it was not waited for.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads the terminal until `text` appeared after the last Expect (true), the program ended
  // or `seconds` passed (false).
  bool Expect(const std::string& text, int seconds = 20);
  // Types `text` (a line ends with "\n").
  void Type(const std::string& text);
  // Waits for the end: the exit code and everything the terminal showed (in `out`).
  ProgramResult Wait();
  // Everything the terminal showed so far.
  const std::string& Screen() const { return screen_; }

 private:
  // Reads what is there within `milliseconds`; false at the end of the output.
  bool ReadSome(int milliseconds);

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
  size_t expected_ = 0;  // where the next Expect begins to look
};

}  // namespace qb::test
