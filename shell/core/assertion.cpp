#include "shell/core/assertion.h"

namespace qb {

EAssertionFailed::EAssertionFailed(std::string unit, int line)
    : std::logic_error("Assertion fehlgeschlagen (" + unit +
                       (line > 0 ? ", Zeile " + std::to_string(line) : std::string()) + ")"),
      unit_(std::move(unit)),
      line_(line) {}

}  // namespace qb
