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
// cannot be made safely (for example when a foreign or linked folder stands in its place);
// `why` then gets a German text that names the folder and what is wrong with it.
std::string PrivateTempFolder(const std::string& dataDirectory, std::string* why = nullptr);

// A new empty file "<prefix>XXXXXX.tmp" in `folder` (unique, mode 0600); empty on failure.
std::string CreateTempFileIn(const std::string& folder, const std::string& prefix);

// A new file beside `path` (in the same folder) that takes the path's place only when it is
// complete: "~KT" + six characters + ".tmp" (mode 0600), removed when the object goes unless
// Commit renamed it over the path. A download goes through it, so that a failed one never
// leaves an error page or half a file where an older file stood.
class tPendingFile {
 public:
  explicit tPendingFile(std::string path);
  ~tPendingFile();
  tPendingFile(const tPendingFile&) = delete;
  tPendingFile& operator=(const tPendingFile&) = delete;

  // Whether the file could be made; Error() tells why not.
  bool Created() const { return !temp_.empty(); }
  // The new file (empty when it could not be made, or once committed).
  const std::string& Path() const { return temp_; }
  // The error number of the last failure (creating or committing).
  int Error() const { return error_; }
  // Renames the new file over the path; false (with Error()) when that fails, and the new
  // file is then removed with the object.
  bool Commit();

 private:
  std::string path_;
  std::string temp_;
  int error_ = 0;
};

// folder + "/~" + prefix + four upper-case hexadecimal digits + "." + extension, the
// number starting at a random value below 65535 and counting up (65535 wraps to 0) until
// no such file exists. The file is not created.
std::string UniqueTempNameIn(const std::string& folder, const std::string& prefix,
                             const std::string& extension);

}  // namespace qb
