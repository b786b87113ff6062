#pragma once
// The program's temporary folder and temporary files.
//
// The folder is private to the user and to one data directory:
// $TMPDIR/quillbank-<uid>/<hash of the data directory>, mode 0700. Clean-ups of
// "~KT*.tmp" touch only this folder, so a second data directory or a parallel test
// run never loses the files of another.

#include <string>

namespace qb {

// The private temporary folder for a data directory, created when missing. Empty when it
// cannot be made safely (for example when a foreign or linked folder stands in its place).
std::string PrivateTempFolder(const std::string& dataDirectory);

// A new empty file "<prefix>XXXXXX.tmp" in `folder` (unique, mode 0600); empty on failure.
std::string CreateTempFileIn(const std::string& folder, const std::string& prefix);

// folder + "/~" + prefix + four upper-case hexadecimal digits + "." + extension, the
// number starting at a random value below 65535 and counting up (65535 wraps to 0) until
// no such file exists. The file is not created.
std::string UniqueTempNameIn(const std::string& folder, const std::string& prefix,
                             const std::string& extension);

}  // namespace qb
