#pragma once
// Runs a program of the project as a separate process, as a user would.

#include <string>
#include <vector>

namespace qb::test {

struct ProgramResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `args` (no shell involved), standard input from /dev/null, and
// collects what it writes.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args);

}  // namespace qb::test
