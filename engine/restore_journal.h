#pragma once
// The journal of restores in progress. A restore writes each file as a partial file in
// the target's folder (platform/target_folder.h) and renames it when it is complete. So
// that a restore killed on the way (SIGKILL, a crash, a power cut) leaves nothing behind,
// the partial file's path is written to the journal in the data directory before the file
// is created, and taken out again once the file is renamed or removed. The next start of
// the program deletes what the journal still names (CleanUpUnfinishedRestores).
//
// The journal is the file "restore.journal" of the data directory: the absolute paths, each
// ended by a NUL byte (a path may hold any other byte, line breaks included). One process at a
// time works on a data directory, and it restores one file at a time, so the journal holds
// one path while a file is written and none in between.

#include <string>

namespace qb {

inline constexpr const char* kRestoreJournalName = "restore.journal";

class tRestoreJournal {
 public:
  // The journal of the program's data directory.
  tRestoreJournal();
  // A journal in another file (tests).
  explicit tRestoreJournal(std::string file) : file_(std::move(file)) {}

  const std::string& File() const { return file_; }
  // Adds a path; false when the journal cannot be written (then no partial file may be
  // made).
  bool Add(const std::string& path);
  // Takes one entry of the path out; the file goes when nothing is left in it.
  void Remove(const std::string& path);

 private:
  std::string file_;
};

// Deletes each partial file the journal names, as long as the path is absolute, still ends
// in a partial file's name and names a file (not a link or a folder), and then the journal.
// Called at the start of the program, while it holds the lock of the data directory.
// Returns the number of files deleted.
int CleanUpUnfinishedRestores(tRestoreJournal journal = {});

}  // namespace qb
