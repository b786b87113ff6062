/*
 * Splits each line at its first '=' into name and value; lines without '=' are skipped, and a
 * repeated name keeps its last value.
 */
#include "support/env_file.h"

#include <fstream>

namespace qb::test {

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

}  // namespace qb::test
