/*
 * Runs programs as child processes through posix_spawn, without a shell. CommandLine keeps the
 * words and an argv of pointers into them. RunningProgram reads standard input from /dev/null and
 * sends standard output and error to files in a TempTree of its own. Wait reaps the child and
 * reads those files back. The destructor kills a child that was never waited for. RunProgram is
 * start plus Wait in one call.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/temp_tree.h"

extern char** environ;

namespace qb::test {

CommandLine::CommandLine(std::vector<std::string> words) : words_(std::move(words)) {
  // The pointers go into words_, which is not changed after this loop. Deleting the copy
  // operations keeps a copy from pointing into another object's strings.
  for (std::string& word : words_)
    argv_.push_back(word.data());
  // exec and spawn need a null pointer to mark the end of argv.
  argv_.push_back(nullptr);
}

CommandLine::CommandLine(const std::string& program, const std::vector<std::string>& args)
    : CommandLine([&] {
        // The program path becomes argv[0], followed by the arguments.
        std::vector<std::string> words{program};
        words.insert(words.end(), args.begin(), args.end());
        return words;
      }()) {}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& args)
    : scratch_(std::make_unique<TempTree>()) {
  const std::string outPath = scratch_->Path("out");
  const std::string errPath = scratch_->Path("err");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // With /dev/null as input, a program that reads input gets end of file at once instead of
  // waiting.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  CommandLine line(program, args);
  // The path is used as given, without a PATH search, so `program` must name the file itself.
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, line.Argv(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
}

RunningProgram::~RunningProgram() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // The killed child is reaped, so no zombie is left.
  waitpid(pid_, &status, 0);
}

std::string RunningProgram::ErrorSoFar() const {
  return ReadWholeFile(scratch_->Path("err"));
}

void RunningProgram::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

ProgramResult RunningProgram::Wait() {
  int status = 0;
  // waitpid is retried until it succeeds.
  while (waitpid(pid_, &status, 0) < 0) {
  }
  // pid_ is set to -1 so the destructor leaves the reaped child alone.
  pid_ = -1;
  ProgramResult result;
  // A signal maps to 128 plus its number; SIGKILL (9) gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadWholeFile(scratch_->Path("out"));
  result.err = ReadWholeFile(scratch_->Path("err"));
  return result;
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
  return RunningProgram(program, args).Wait();
}

}  // namespace qb::test
