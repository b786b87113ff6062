/*
 * Fills the program version from build-time version macros plus the build number, and formats it
 * as the label the windows show. For example, 2, 1, 4, 75 becomes "Version 2.14  (Build 75)".
 */
#include "shell/windows/program_version.h"

#include "shell/core/update_check.h"

namespace qb::windows {

tProgramVersion ProgramVersion() {
  return {QUILLBANK_VERSION_MAJOR, QUILLBANK_VERSION_MINOR, QUILLBANK_VERSION_RELEASE,
          ProgramBuild()};
}

std::string VersionLabel(const tProgramVersion& version) {
  return "Version " + std::to_string(version.major) + "." + std::to_string(version.minor) +
         std::to_string(version.release) + "  (Build " + std::to_string(version.build) + ")";
}

}  // namespace qb::windows
