/*
 * Runs a program on a pseudo-terminal of its own, 24 rows by 100 columns, through forkpty. The
 * parent keeps the master side. ReadSome polls it and appends to screen_, which Expect searches
 * from where the previous match ended. Type writes the whole text to the master, and Wait drains
 * the output until the terminal closes, then reaps the child. The destructor kills a child that
 * Wait did not reap.
 */
#include "support/terminal_session.h"

#include "support/run_program.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace qb::test {

TerminalSession::TerminalSession(const std::string& program, const std::vector<std::string>& args) {
  // The argument vector is built before the fork, so the child does nothing but execv and _exit.
  CommandLine line(program, args);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 100;
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("cannot make a pseudo-terminal");
  if (pid_ == 0) {
    execv(program.c_str(), line.Argv());
    // If the exec fails, the child exits with 127, and Wait reports that as the exit code.
    _exit(127);
  }
}

TerminalSession::~TerminalSession() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
}

bool TerminalSession::ReadSome(int milliseconds) {
  pollfd waiting{master_, POLLIN, 0};
  const int ready = poll(&waiting, 1, milliseconds);
  // An interrupted poll means "keep reading"; any other poll error ends the reading.
  if (ready < 0) return errno == EINTR;
  // A timeout is not the end of the output.
  if (ready == 0) return true;
  char buffer[4096];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  // EIO: the program and everything it started closed the terminal.
  if (got <= 0) return got < 0 && errno == EINTR;
  screen_.append(buffer, static_cast<size_t>(got));
  return true;
}

bool TerminalSession::Expect(const std::string& text, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // The search starts after the last match, so text seen before is not matched again: two equal
    // prompts need two Expects.
    if (const size_t at = screen_.find(text, expected_); at != std::string::npos) {
      expected_ = at + text.size();
      return true;
    }
    // Once ReadSome reports the end, Expect fails at once instead of waiting out the seconds.
    if (std::chrono::steady_clock::now() >= until || !ReadSome(100)) return false;
  }
}

void TerminalSession::Type(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(master_, text.data() + done, text.size() - done);
    // A write that was interrupted is retried. A partial write goes on from `done`.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw std::runtime_error("cannot write to the pseudo-terminal");
    done += static_cast<size_t>(put);
  }
}

ProgramResult TerminalSession::Wait() {
  // The terminal ends (EIO) once the program closed it; what it wrote before is read first.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (ReadSome(100) && std::chrono::steady_clock::now() < until) {
  }
  // A program still running after two minutes is killed, so the waitpid below returns.
  if (std::chrono::steady_clock::now() >= until) kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  ProgramResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // `out` holds everything shown, including text that Expect already matched. `err` stays empty
  // because standard error went to the terminal too.
  result.out = screen_;
  return result;
}

}  // namespace qb::test
