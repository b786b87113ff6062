#pragma once
// The payload pipeline: how a file version becomes a stored object and back.
//
// An object is the file's bytes compressed in the zlib format (RFC 1950, level 9, default
// window; the stream begins 78 DA) and then encrypted with the object cipher
// (engine/chain_cipher.h) under the key of the key check. Nothing else is in the object: no
// header, name or checksum, and the object is exactly as long as the compressed data.
//
// The backup step makes the object in one read (MakeObject): a file of up to 8 MB is
// compressed in memory in one call, a larger one in blocks on every core that are joined
// into one stream (engine/parallel_deflate.h); the compressed bytes are encrypted on their
// way into the object file. Restore decrypts and inflates in one pass (RestoreObjectInto).
// Large files are streamed through buffers of bounded size: memory does not grow with the
// file.
//
// Progress: CompressFile, EncryptFile and DecryptFile take the source with the size L it has
// when opened and pass it in pieces: while L > position + 16384 they pass 16384 bytes and
// then report position / L; then they pass the remaining L - position bytes without a
// report. A file of 16384 bytes gives no report, one of 16385 bytes gives one. A report
// that answers false stops the operation with tCodecResult::Stopped.
//
// Failures: every operation gives a tCodecOutcome and raises nothing for file or data
// errors. On any result but Ok the destination file is removed (a half-written object or a
// partly restored file is never left behind).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/date_time.h"

namespace qb {

// The piece size of the progress contract.
inline constexpr std::size_t kPayloadPiece = 16384;
// The size of the reads while inflating.
inline constexpr std::size_t kInflateRead = 4096;
// The zlib level of every object.
inline constexpr int kPayloadLevel = 9;

enum class tCodecResult : std::uint8_t {
  Ok,
  Stopped,      // a progress report answered false
  SourceError,  // the source cannot be opened or read (or got shorter while being read)
  DestError,    // the destination (or a temporary file) cannot be created or written
  CodecError    // compressed data is damaged: corrupt, cut off, or followed by other bytes
};

struct tCodecOutcome {
  tCodecResult result = tCodecResult::Ok;
  int error = 0;             // errno of a SourceError or DestError, else 0
  std::string message;       // what went wrong, with the file name; empty when Ok
  std::int64_t written = 0;  // bytes written to the destination (when Ok: its size)

  bool Ok() const { return result == tCodecResult::Ok; }
};

// Receives position / size; answers false to stop. An empty function reports nothing.
using tCodecProgress = std::function<bool(double fraction)>;

// What the compressor read of its source: the facts of the file when it was opened and
// the checksum of exactly the bytes that went into the compressed stream.
struct tSourceRead {
  std::int64_t size = 0;   // the size when opened: the bytes compressed
  tDateTime fileTime = 0;  // the last-write time when opened
  std::string md5;         // MD5 (base64) of the bytes compressed
  bool changed = false;    // size or last-write time differed after the read, or it got shorter
};

// Called after each piece read from the source with the bytes read so far (tests change
// the file at that moment).
using tReadHook = std::function<void(std::int64_t position)>;

// Compresses the source file into the destination file (created with mode 0600, or truncated):
// zlib format, level 9. `written` is the compressed size. With `read`, the source's facts and
// the checksum of the bytes read are given there; a source that changed while it was read
// still gives Ok (or SourceError when it got shorter) with `read->changed` set.
tCodecOutcome CompressFile(const std::string& source, const std::string& dest,
                           const tCodecProgress& progress = {}, tSourceRead* read = nullptr,
                           const tReadHook& readHook = {});

// The object of a file in one read: the bytes are compressed (zlib format, level 9) and
// encrypted on their way into the destination file (created with mode 0600, or truncated),
// and their checksum is taken as they pass; `read` as for CompressFile. `written` is the
// object's size. Progress is reported as CompressFile reports it.
tCodecOutcome MakeObject(std::string_view keyCheck, const std::string& source,
                         const std::string& dest, const tCodecProgress& progress = {},
                         tSourceRead* read = nullptr, const tReadHook& readHook = {});

// Encrypts or decrypts the source file into the destination file (created with mode 0600,
// or truncated) with the object cipher under the key of `keyCheck`, in pieces of 16384 bytes.
tCodecOutcome EncryptFile(std::string_view keyCheck, const std::string& source,
                          const std::string& dest, const tCodecProgress& progress = {});
tCodecOutcome DecryptFile(std::string_view keyCheck, const std::string& source,
                          const std::string& dest, const tCodecProgress& progress = {});

// Inflates a zlib stream from the source file into the destination file (created with mode
// 0600, or truncated; the caller sets the restored file's own mode), reading 4096 bytes
// at a time until the stream ends. A stream that is corrupt, ends before its end mark, or is
// followed by further bytes gives CodecError. `progress` is called (with -1: no fraction)
// after each piece written; false stops.
tCodecOutcome InflateFile(const std::string& source, const std::string& dest,
                          const tCodecProgress& progress = {});
// The same into a file the caller opened for writing (`destName` names it in messages): the
// bytes go to its current position, and the descriptor is neither closed nor the file
// removed on failure. `md5Base64` receives the MD5 digest of the inflated bytes (base64, as
// a version records it), taken as they are written; empty unless Ok.
tCodecOutcome InflateInto(const std::string& source, int destFd, const std::string& destName,
                          std::string& md5Base64, const tCodecProgress& progress = {});

// Restores an object in one pass into a file the caller opened: decrypts it piece by piece
// and inflates what comes out into `destFd` (named `destName` in messages), and gives the
// MD5 of the bytes written (empty unless Ok). Decrypting reports its fraction as
// DecryptFile does, inflating reports as InflateFile does.
tCodecOutcome RestoreObjectInto(std::string_view keyCheck, const std::string& objectFile,
                                int destFd, const std::string& destName, std::string& md5Base64,
                                const tCodecProgress& decryptProgress = {},
                                const tCodecProgress& inflateProgress = {});

// Restores an object into the target file: decrypts it into a temporary file "~KT*.tmp" of
// the program's temporary folder (PlatformTempFile), then inflates that into the target.
// Progress is reported while decrypting. The temporary file is removed in every case.
tCodecOutcome RestoreObject(std::string_view keyCheck, const std::string& objectFile,
                            const std::string& targetFile, const tCodecProgress& progress = {});

// Decrypts and inflates a small object into memory: `plain` receives the bytes and
// `md5Base64` their MD5. False, with nothing to rely on in either, when the object cannot be
// read, is damaged in any way, or inflates to more than `most` bytes: the caller then
// restores it through RestoreObjectInto, which tells what went wrong.
bool RestoreObjectToMemory(std::string_view keyCheck, const std::string& objectFile,
                           std::size_t most, std::vector<std::uint8_t>& plain,
                           std::string& md5Base64);
// Writes bytes restored in memory into a file the caller opened (as RestoreObjectInto does
// with what it inflates): DestError with the error number when the disk refuses them.
tCodecOutcome WriteBytesInto(int destFd, const std::string& destName,
                             std::span<const std::uint8_t> bytes);

// ---- in memory (the benchmark's reference and the tests' cross-check) ----

// zlib format, level 9, in one call (up to 4 GB). Raises std::runtime_error when zlib fails.
std::vector<std::uint8_t> CompressInMemory(std::span<const std::uint8_t> data);
// The object of the data: CompressInMemory, then the object cipher in place.
std::vector<std::uint8_t> CompressAndEncryptInMemory(std::string_view keyCheck,
                                                     std::span<const std::uint8_t> data);

}  // namespace qb
