#pragma once
// The index file: the counter of object numbers, the quota figures, the version tree and
// the rule sets, as one record stream (header 0x12345678, version 3, sub-version 1) that
// is encrypted as a whole with the account key. The worker uses these; so do the recovery
// tools of the command-line program.

#include <cstdint>
#include <string>

#include "engine/legacy_index.h"

namespace qb {

class tRegelRoot;
class tVerRoot;

// Results of reading the index.
enum tIndexResult : std::int32_t {
  kIndexLoaded = 0,
  kIndexNotOpened = 1,
  kIndexInvalid = 2,      // not an index, or a wrong key word
  kIndexUnsupported = 3,  // a newer version
  kIndexDamaged = 4
};

inline constexpr std::int32_t kIndexFileType = 305419896;  // 0x12345678
inline constexpr std::int32_t kIndexVersion = 3;
inline constexpr std::int32_t kIndexSubVersion = 1;
// No index of any version is shorter: the header (21 bytes) and the object counter. A
// shorter file of the current version was cut (and its last cipher block garbled).
inline constexpr std::int64_t kIndexShortest = 25;

// What the index file held when this program last read or wrote it: a digest of its
// plain content and the file's identity (device, inode, size, last-write time). A write of
// the same content over the same, untouched file is left out: a check that finds nothing to
// do neither encrypts nor writes the index.
struct tIndexFingerprint {
  std::string plainDigest;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t modifiedNs = 0;
};

// Writes the index to `path` through a temporary file beside it that replaces the old one
// only when complete (mode 0600). False on any failure, with the system's reason in
// `reason` when given; the old index is then unchanged. `beforeRename` is called with the
// temporary file's name just before it replaces the index (tests use it to stop a writer
// at that moment). With `fingerprint`, a write that would not change the file is left out,
// and the fingerprint describes the file afterwards.
bool WriteIndexFile(const std::string& path, const std::string& keyCheck, tVerRoot& versions,
                    const tRegelRoot& rules, const tIndexFigures& figures,
                    void (*beforeRename)(const std::string&) = nullptr,
                    std::string* reason = nullptr, tIndexFingerprint* fingerprint = nullptr);

// Reads an index into the given (fresh, empty) roots. Results: 0 loaded, 1 the file could
// not be opened, 2 not an index (or a wrong key word), 3 a version this program cannot
// read, 4 damaged (cut short, or records that do not fit). With `fingerprint`, a loaded
// index's fingerprint is given there.
tIndexResult ReadIndexFile(const std::string& path, const std::string& keyCheck, tVerRoot& versions,
                           tRegelRoot& rules, tIndexFigures& figures,
                           tIndexFingerprint* fingerprint = nullptr);

}  // namespace qb
