#pragma once
// The program's version as the windows show it: "Version " + major + "." + minor and
// release side by side + two blanks + "(Build " + build + ")", so 3.0.0.620 reads
// "Version 3.00  (Build 620)".

#include <string>

namespace qb::windows {

struct tProgramVersion {
  int major = 0;
  int minor = 0;
  int release = 0;
  int build = 0;
};

// The version of this program (from the build).
tProgramVersion ProgramVersion();
// The label of a version.
std::string VersionLabel(const tProgramVersion& version);

}  // namespace qb::windows
