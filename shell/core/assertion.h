#pragma once
// Consistency checks of the model and the engine. A failed check is a programming error;
// it is raised as an exception that names the unit it belongs to ("GenericNode",
// "regeln", "Worker", "main").

#include <stdexcept>
#include <string>

namespace qb {

class EAssertionFailed : public std::logic_error {
 public:
  explicit EAssertionFailed(std::string unit, int line = 0);
  const std::string& Unit() const { return unit_; }
  int Line() const { return line_; }

 private:
  std::string unit_;
  int line_;
};

// Raises EAssertionFailed naming `unit` unless `condition` holds.
inline void Check(bool condition, const char* unit, int line = 0) {
  if (!condition) throw EAssertionFailed(unit, line);
}

}  // namespace qb
