#pragma once
// The env files the test-server scripts write: one NAME=VALUE a line.

#include <map>
#include <string>

namespace qb::test {

// The values of the file (none when it cannot be read).
std::map<std::string, std::string> ReadEnvFile(const std::string& path);

}  // namespace qb::test
