#pragma once
// Checking a backup against the server: the version tree and the server's objects must
// agree. Every version not marked missing has its object, no object is an orphan that no
// version names, and the server's "index.swf" is this installation's. The full check also
// downloads every object, decrypts and inflates it and compares size and MD5 checksum with
// the version. A version whose object is gone is marked missing as the backup run's
// comparison marks it (and stored again by the next run that finds its file due).
//
// The front ends show the report; the command-line program's "kontrollieren" is one.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qb {

class tWorker;

enum class tVerifyFindingKind : std::uint8_t {
  Missing,       // a version's object is not on the server (now marked missing)
  Orphan,        // an object on the server that no version names
  Damaged,       // the object's content is not the version's (size or checksum)
  Unreadable,    // the object cannot be decrypted or inflated
  IndexMissing,  // the server has no "index.swf" of this backup set
  IndexForeign   // another installation wrote the server's "index.swf"
};

struct tVerifyFinding {
  tVerifyFindingKind kind = tVerifyFindingKind::Missing;
  std::string path;         // the file's full name; empty for an orphan or the index
  std::int32_t number = 0;  // the object's number; 0 for the index
  std::string object;       // the object's name on the server
  std::string text;         // what was found, German
};

struct tVerifyReport {
  bool full = false;              // the objects were downloaded and checked
  bool completed = false;         // the check went through (not stopped, the server answered)
  std::string error;              // why it did not, German; empty when completed
  std::int32_t versions = 0;      // versions of the index compared (not marked missing before)
  std::int32_t knownMissing = 0;  // versions marked missing before the check
  std::int32_t objects = 0;       // objects listed on the server
  std::int32_t checked = 0;       // objects downloaded and checked (full check)
  std::int64_t checkedBytes = 0;  // the bytes of their content
  std::vector<tVerifyFinding> findings;

  // Everything agrees: completed without a finding.
  bool Agrees() const { return completed && findings.empty(); }
};

// Progress of the full check: before each object, the objects and bytes done so far and in
// all, and the file of the object. False stops the check.
using tVerifyProgress =
    std::function<bool(std::int32_t done, std::int32_t total, std::int64_t bytesDone,
                       std::int64_t bytesTotal, const std::string& path)>;

// Connects, compares and (with `full`) checks every object; disconnects at the end. Marks
// the versions found missing (which the caller writes with the index) and logs them as the
// backup run does.
tVerifyReport VerifyBackup(tWorker& worker, bool full, const tVerifyProgress& progress = {});

}  // namespace qb
