#include "engine/payload_codec.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <utility>

#include "engine/chain_cipher.h"
#include "engine/key_chain.h"
#include "engine/parallel_deflate.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"

namespace qb {
namespace {

// The size of the compressor's output buffer and of the inflater's.
constexpr std::size_t kOutputBuffer = 65536;
// Files up to this size have their object made in memory, in one call of libdeflate.
constexpr std::size_t kWholeBufferLimit = 8u << 20;
constexpr int kWholeBufferLevel = 8;
// Below this size zlib compresses in one call (its stream of a tiny file is shorter).
constexpr std::size_t kTinyFile = 4096;

class tFd {
 public:
  tFd() = default;
  ~tFd() { Reset(-1); }
  tFd(const tFd&) = delete;
  tFd& operator=(const tFd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Closes the descriptor held so far and takes `fd`.
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Reads up to `size` bytes, fewer only at the end of the file. -1 on failure (errno set).
ssize_t ReadFull(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, data + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// Writes all bytes; false on failure (errno set).
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// One operation from a source file to a destination file: opens both, collects the
// outcome, and removes the destination unless the operation ends well.
class tFileJob {
 public:
  tFileJob(std::string source, std::string dest)
      : sourceName_(std::move(source)), destName_(std::move(dest)) {}
  // Into a destination the caller opened and keeps (not closed, not removed on failure).
  tFileJob(std::string source, int destFd, std::string destName)
      : sourceName_(std::move(source)), destName_(std::move(destName)), destFd_(destFd) {}
  // Only a source: what comes of it stays with the caller (Write is not used).
  explicit tFileJob(std::string source) : sourceName_(std::move(source)), sourceOnly_(true) {}
  ~tFileJob() {
    if (destOpened_ && !outcome_.Ok()) {
      dest_.Reset(-1);
      unlink(destName_.c_str());
    }
  }
  tFileJob(const tFileJob&) = delete;
  tFileJob& operator=(const tFileJob&) = delete;

  // Opens the source (a file, not a folder) and takes its size; then creates or truncates
  // the destination, unless it is the source itself.
  bool Open() {
    source_.Reset(open(sourceName_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source_.Valid()) return Fail(tCodecResult::SourceError, errno, sourceName_);
    struct stat sourceStat {};
    if (fstat(source_.Get(), &sourceStat) != 0)
      return Fail(tCodecResult::SourceError, errno, sourceName_);
    if (S_ISDIR(sourceStat.st_mode)) return Fail(tCodecResult::SourceError, EISDIR, sourceName_);
    sourceSize_ = sourceStat.st_size;
    sourceStat_ = sourceStat;
    if (sourceOnly_) return true;

    if (destFd_ < 0) {
      dest_.Reset(open(destName_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      if (!dest_.Valid()) return Fail(tCodecResult::DestError, errno, destName_);
    }
    struct stat destStat {};
    if (fstat(Dest(), &destStat) != 0) return Fail(tCodecResult::DestError, errno, destName_);
    if (destStat.st_dev == sourceStat.st_dev && destStat.st_ino == sourceStat.st_ino)
      return Fail(tCodecResult::DestError, EINVAL, destName_ + " (the source itself)");
    if (destFd_ >= 0) return true;
    destOpened_ = true;
    // An empty destination (the fresh temporary file) is not truncated: ext4 marks a file
    // truncated to nothing for writing back at its close, and the close of a 200 MB file
    // then takes 50 to 100 ms (and its deletion longer), on the window's thread.
    if (destStat.st_size != 0 && ftruncate(Dest(), 0) != 0)
      return Fail(tCodecResult::DestError, errno, destName_);
    return true;
  }

  std::int64_t SourceSize() const { return sourceSize_; }
  int Source() const { return source_.Get(); }
  // The source's last-write time when it was opened.
  tDateTime SourceTime() const {
    return DateTimeFromUnix(sourceStat_.st_mtim.tv_sec, sourceStat_.st_mtim.tv_nsec);
  }
  // Whether the source's size or last-write time now differ from when it was opened.
  bool SourceChanged() const {
    struct stat now {};
    if (fstat(source_.Get(), &now) != 0) return true;
    return now.st_size != sourceStat_.st_size || now.st_mtim.tv_sec != sourceStat_.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != sourceStat_.st_mtim.tv_nsec;
  }
  // The source ended before the size it had when opened.
  bool SourceShort() const { return sourceShort_; }

  bool Write(const std::uint8_t* data, std::size_t size) {
    if (!WriteAll(Dest(), data, size)) return Fail(tCodecResult::DestError, errno, destName_);
    outcome_.written += static_cast<std::int64_t>(size);
    return true;
  }

  // Passes the source in pieces as the progress contract says (engine/payload_codec.h):
  // `pass(piece, last)` answers false after recording a failure.
  template <typename Pass>
  bool PassPieces(const tCodecProgress& progress, Pass&& pass, const tReadHook& readHook = {}) {
    std::array<std::uint8_t, kPayloadPiece> piece;
    const std::int64_t size = sourceSize_;
    std::int64_t position = 0;
    for (;;) {
      const bool last = size <= position + static_cast<std::int64_t>(kPayloadPiece);
      const auto count = static_cast<std::size_t>(last ? size - position : kPayloadPiece);
      const ssize_t got = ReadFull(source_.Get(), piece.data(), count);
      if (got < 0) return Fail(tCodecResult::SourceError, errno, sourceName_);
      if (static_cast<std::size_t>(got) < count) {
        sourceShort_ = true;
        return Fail(tCodecResult::SourceError, EIO, sourceName_ + " (got shorter while read)");
      }
      if (readHook) readHook(position + static_cast<std::int64_t>(count));
      if (!pass(std::span<std::uint8_t>(piece.data(), count), last)) return false;
      if (last) return true;
      position += static_cast<std::int64_t>(count);
      if (progress && !progress(static_cast<double>(position) / static_cast<double>(size)))
        return Fail(tCodecResult::Stopped, 0, "stopped by the user");
    }
  }

  bool Fail(tCodecResult result, int error, const std::string& what) {
    outcome_.result = result;
    outcome_.error = error;
    outcome_.message = error != 0 ? what + ": " + ErrorText(error) : what;
    return false;
  }

  bool Codec(const std::string& what) {
    return Fail(tCodecResult::CodecError, 0, sourceName_ + ": " + what);
  }

  tCodecOutcome Outcome() const { return outcome_; }

 private:
  int Dest() const { return destFd_ >= 0 ? destFd_ : dest_.Get(); }

  std::string sourceName_;
  std::string destName_;
  int destFd_ = -1;  // the caller's destination, when it gave one
  bool sourceOnly_ = false;
  tFd source_;
  tFd dest_;
  bool destOpened_ = false;
  std::int64_t sourceSize_ = 0;
  struct stat sourceStat_ {};
  bool sourceShort_ = false;
  tCodecOutcome outcome_;
};

std::string ZlibText(const z_stream& stream, int code) {
  if (stream.msg) return stream.msg;
  return "zlib error " + std::to_string(code);
}

class tDeflater {
 public:
  tDeflater() {
    if (deflateInit(&stream_, kPayloadLevel) != Z_OK)
      throw std::runtime_error("zlib: deflateInit failed");
  }
  ~tDeflater() { deflateEnd(&stream_); }
  tDeflater(const tDeflater&) = delete;
  tDeflater& operator=(const tDeflater&) = delete;
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_{};
};

class tInflater {
 public:
  tInflater() {
    if (inflateInit(&stream_) != Z_OK) throw std::runtime_error("zlib: inflateInit failed");
  }
  ~tInflater() { inflateEnd(&stream_); }
  tInflater(const tInflater&) = delete;
  tInflater& operator=(const tInflater&) = delete;
  z_stream& Stream() { return stream_; }

 private:
  z_stream stream_{};
};

tCodecOutcome CipherFile(std::string_view keyCheck, tCipherDirection direction,
                         const std::string& source, const std::string& dest,
                         const tCodecProgress& progress) {
  tFileJob job(source, dest);
  if (job.Open()) {
    tChainCipher cipher(CipherKeyFromKeyCheck(keyCheck).Span(), direction);
    job.PassPieces(progress, [&](std::span<std::uint8_t> piece, bool last) {
      cipher.ProcessInPlace(piece, last);
      return job.Write(piece.data(), piece.size());
    });
  }
  return job.Outcome();
}

// The encrypting end of the object pipeline: takes compressed bytes in any amounts, encrypts
// whole blocks as they come and writes them; the tail of fewer than 8 bytes waits for the
// end of the stream.
class tEncryptingWriter {
 public:
  tEncryptingWriter(std::string_view keyCheck, tFileJob& job)
      : cipher_(CipherKeyFromKeyCheck(keyCheck).Span(), tCipherDirection::Encrypt), job_(job) {
    buffer_.reserve(kOutputBuffer + tChainCipher::kBlockSize);
  }
  bool Add(const std::uint8_t* data, std::size_t size) {
    buffer_.insert(buffer_.end(), data, data + size);
    const std::size_t whole = buffer_.size() / tChainCipher::kBlockSize * tChainCipher::kBlockSize;
    if (whole < kOutputBuffer) return true;
    return Flush(whole, false);
  }
  bool Finish() { return Flush(buffer_.size(), true); }

 private:
  bool Flush(std::size_t count, bool last) {
    cipher_.ProcessInPlace(std::span<std::uint8_t>(buffer_.data(), count), last);
    if (!job_.Write(buffer_.data(), count)) return false;
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(count));
    return true;
  }

  tChainCipher cipher_;
  tFileJob& job_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace

namespace {

// What the compressor read of its source, for the caller that asked: the facts of the file
// when it was opened, whether it changed while read, and the checksum of the bytes passed.
void RecordRead(const tFileJob& job, bool passed, tMd5Base64& md5, tSourceRead* read) {
  if (!read) return;
  read->size = job.SourceSize();
  read->fileTime = job.SourceTime();
  read->changed = job.SourceShort() || (passed && job.SourceChanged());
  if (passed) read->md5 = md5.Final();
}

// The object of a file small enough to hold: the file is read (in the pieces of the progress
// contract) into memory, compressed in one call, encrypted where it lies and written.
// libdeflate at level 8 writes the zlib format with the level-9 header, compresses at least
// as tightly as zlib at level 9 and takes two thirds of its time.
void MakeObjectInMemory(std::string_view keyCheck, tFileJob& job, const tCodecProgress& progress,
                        tSourceRead* read, const tReadHook& readHook) {
  std::vector<std::uint8_t> plain;
  plain.reserve(static_cast<std::size_t>(job.SourceSize()));
  tMd5Base64 md5;
  const bool passed = job.PassPieces(
      progress,
      [&](std::span<std::uint8_t> piece, bool) {
        if (read) md5.Update(piece);
        plain.insert(plain.end(), piece.begin(), piece.end());
        return true;
      },
      readHook);
  RecordRead(job, passed, md5, read);
  if (!passed) return;
  std::vector<std::uint8_t> object;
  if (plain.size() < kTinyFile) {
    // A tiny file: zlib's own stream is a few bytes shorter than libdeflate's.
    try {
      object = CompressInMemory(plain);
    } catch (const std::exception& e) {
      job.Codec(e.what());
      return;
    }
  } else {
    struct tCompressor {
      libdeflate_compressor* c = libdeflate_alloc_compressor(kWholeBufferLevel);
      ~tCompressor() { libdeflate_free_compressor(c); }
    } compressor;
    if (!compressor.c) {
      job.Codec("no memory for the compressor");
      return;
    }
    object.resize(libdeflate_zlib_compress_bound(compressor.c, plain.size()));
    const std::size_t size = libdeflate_zlib_compress(compressor.c, plain.data(), plain.size(),
                                                      object.data(), object.size());
    if (size == 0) {
      job.Codec("compressed stream not complete");
      return;
    }
    object.resize(size);
  }
  tChainCipher cipher(CipherKeyFromKeyCheck(keyCheck).Span(), tCipherDirection::Encrypt);
  cipher.Final(object, object);
  job.Write(object.data(), object.size());
}

}  // namespace

tCodecOutcome MakeObject(std::string_view keyCheck, const std::string& source,
                         const std::string& dest, const tCodecProgress& progress, tSourceRead* read,
                         const tReadHook& readHook) {
  tFileJob job(source, dest);
  if (job.Open() && job.SourceSize() <= static_cast<std::int64_t>(kWholeBufferLimit)) {
    MakeObjectInMemory(keyCheck, job, progress, read, readHook);
  } else if (job.Outcome().Ok()) {
    // A large file: compressed in blocks on every core, joined into one stream.
    tEncryptingWriter writer(keyCheck, job);
    tParallelDeflater deflater([&writer](std::span<const std::uint8_t> bytes) {
      return writer.Add(bytes.data(), bytes.size());
    });
    tMd5Base64 md5;
    const bool passed = job.PassPieces(
        progress,
        [&](std::span<std::uint8_t> piece, bool last) {
          if (read) md5.Update(piece);
          if (!deflater.Add(piece) || (last && !deflater.Finish())) {
            if (!deflater.Error().empty()) return job.Codec(deflater.Error());
            return false;  // the writer has recorded its failure
          }
          return !last || writer.Finish();
        },
        readHook);
    RecordRead(job, passed, md5, read);
  }
  return job.Outcome();
}

tCodecOutcome CompressFile(const std::string& source, const std::string& dest,
                           const tCodecProgress& progress, tSourceRead* read,
                           const tReadHook& readHook) {
  tFileJob job(source, dest);
  if (job.Open()) {
    tDeflater deflater;
    z_stream& z = deflater.Stream();
    std::vector<std::uint8_t> output(kOutputBuffer);
    tMd5Base64 md5;
    const bool passed = job.PassPieces(
        progress,
        [&](std::span<std::uint8_t> piece, bool last) {
          if (read) md5.Update(piece);
          z.next_in = piece.data();
          z.avail_in = static_cast<uInt>(piece.size());
          const int flush = last ? Z_FINISH : Z_NO_FLUSH;
          int code = Z_OK;
          do {
            z.next_out = output.data();
            z.avail_out = static_cast<uInt>(output.size());
            code = deflate(&z, flush);
            if (code == Z_STREAM_ERROR) return job.Codec(ZlibText(z, code));
            if (!job.Write(output.data(), output.size() - z.avail_out)) return false;
          } while (z.avail_out == 0);
          if (last && code != Z_STREAM_END) return job.Codec("compressed stream not complete");
          return true;
        },
        readHook);
    RecordRead(job, passed, md5, read);
  }
  return job.Outcome();
}

tCodecOutcome EncryptFile(std::string_view keyCheck, const std::string& source,
                          const std::string& dest, const tCodecProgress& progress) {
  return CipherFile(keyCheck, tCipherDirection::Encrypt, source, dest, progress);
}

tCodecOutcome DecryptFile(std::string_view keyCheck, const std::string& source,
                          const std::string& dest, const tCodecProgress& progress) {
  return CipherFile(keyCheck, tCipherDirection::Decrypt, source, dest, progress);
}

namespace {

// Inflates the job's source into its destination; each piece written is also passed to
// `written` when given.
tCodecOutcome Inflate(tFileJob& job, const std::string& source, const tCodecProgress& progress,
                      const std::function<void(std::span<const std::uint8_t>)>& written) {
  if (!job.Open()) return job.Outcome();
  tInflater inflater;
  z_stream& z = inflater.Stream();
  std::array<std::uint8_t, kInflateRead> input;
  std::vector<std::uint8_t> output(kOutputBuffer);
  const auto readMore = [&]() -> ssize_t {
    const ssize_t got = ReadFull(job.Source(), input.data(), input.size());
    if (got < 0) job.Fail(tCodecResult::SourceError, errno, source);
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(std::max<ssize_t>(got, 0));
    return got;
  };
  for (;;) {
    if (z.avail_in == 0) {
      const ssize_t got = readMore();
      if (got < 0) return job.Outcome();
      if (got == 0) {
        job.Codec("compressed data cut off");
        return job.Outcome();
      }
    }
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(output.size());
    const int code = inflate(&z, Z_NO_FLUSH);
    if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      job.Codec(code == Z_NEED_DICT ? "compressed data needs a dictionary" : ZlibText(z, code));
      return job.Outcome();
    }
    const std::size_t produced = output.size() - z.avail_out;
    if (!job.Write(output.data(), produced)) return job.Outcome();
    if (written) written(std::span<const std::uint8_t>(output.data(), produced));
    if (progress && !progress(-1.0)) {
      job.Fail(tCodecResult::Stopped, 0, "stopped by the user");
      return job.Outcome();
    }
    if (code == Z_STREAM_END) break;
    if (code == Z_BUF_ERROR && z.avail_in != 0) {
      job.Codec(ZlibText(z, code));
      return job.Outcome();
    }
  }
  // The object is the compressed stream and nothing else: further bytes mean damage.
  if (z.avail_in != 0 || readMore() != 0) {
    if (job.Outcome().Ok()) job.Codec("further bytes after the end of the compressed data");
  }
  return job.Outcome();
}

}  // namespace

tCodecOutcome InflateFile(const std::string& source, const std::string& dest,
                          const tCodecProgress& progress) {
  tFileJob job(source, dest);
  return Inflate(job, source, progress, {});
}

tCodecOutcome InflateInto(const std::string& source, int destFd, const std::string& destName,
                          std::string& md5Base64, const tCodecProgress& progress) {
  tFileJob job(source, destFd, destName);
  tMd5Base64 md5;
  tCodecOutcome outcome =
      Inflate(job, source, progress, [&md5](std::span<const std::uint8_t> b) { md5.Update(b); });
  md5Base64 = outcome.Ok() ? md5.Final() : std::string();
  return outcome;
}

namespace {

// Decrypts the job's source piece by piece and inflates what comes out; `take` gets each
// piece of output and answers false after recording a failure in the job. The object is the
// compressed stream and nothing else: a cut stream and further bytes are damage.
template <typename Take>
void DecryptAndInflate(tFileJob& job, std::string_view keyCheck,
                       const tCodecProgress& decryptProgress, Take&& take) {
  tChainCipher cipher(CipherKeyFromKeyCheck(keyCheck).Span(), tCipherDirection::Decrypt);
  tInflater inflater;
  z_stream& z = inflater.Stream();
  std::vector<std::uint8_t> output(kOutputBuffer);
  bool ended = false;
  const bool passed =
      job.PassPieces(decryptProgress, [&](std::span<std::uint8_t> piece, bool last) {
        cipher.ProcessInPlace(piece, last);
        z.next_in = piece.data();
        z.avail_in = static_cast<uInt>(piece.size());
        while (z.avail_in > 0 || (last && !ended)) {
          if (ended) return job.Codec("further bytes after the end of the compressed data");
          z.next_out = output.data();
          z.avail_out = static_cast<uInt>(output.size());
          const int code = inflate(&z, Z_NO_FLUSH);
          if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR)
            return job.Codec(code == Z_NEED_DICT ? "compressed data needs a dictionary"
                                                 : ZlibText(z, code));
          const std::size_t produced = output.size() - z.avail_out;
          if (!take(std::span<const std::uint8_t>(output.data(), produced))) return false;
          ended = code == Z_STREAM_END;
          // Nothing moves while input is left: the stream is damaged.
          if (code == Z_BUF_ERROR && produced == 0) return job.Codec(ZlibText(z, code));
          if (!ended && z.avail_in == 0 && z.avail_out != 0) break;
        }
        if (last && !ended) return job.Codec("compressed data cut off");
        return true;
      });
  if (passed && job.SourceSize() == 0) job.Codec("compressed data cut off");
}

}  // namespace

tCodecOutcome RestoreObjectInto(std::string_view keyCheck, const std::string& objectFile,
                                int destFd, const std::string& destName, std::string& md5Base64,
                                const tCodecProgress& decryptProgress,
                                const tCodecProgress& inflateProgress) {
  tFileJob job(objectFile, destFd, destName);
  md5Base64.clear();
  if (!job.Open()) return job.Outcome();
  tMd5Base64 md5;
  DecryptAndInflate(job, keyCheck, decryptProgress, [&](std::span<const std::uint8_t> bytes) {
    if (!job.Write(bytes.data(), bytes.size())) return false;
    md5.Update(bytes);
    if (inflateProgress && !bytes.empty() && !inflateProgress(-1.0))
      return job.Fail(tCodecResult::Stopped, 0, "stopped by the user");
    return true;
  });
  if (job.Outcome().Ok()) md5Base64 = md5.Final();
  return job.Outcome();
}

bool RestoreObjectToMemory(std::string_view keyCheck, const std::string& objectFile,
                           std::size_t most, std::vector<std::uint8_t>& plain,
                           std::string& md5Base64) {
  plain.clear();
  md5Base64.clear();
  tFileJob job(objectFile);
  if (!job.Open()) return false;
  DecryptAndInflate(job, keyCheck, {}, [&](std::span<const std::uint8_t> bytes) {
    if (bytes.size() > most - plain.size()) return job.Codec("more bytes than expected");
    plain.insert(plain.end(), bytes.begin(), bytes.end());
    return true;
  });
  if (!job.Outcome().Ok()) return false;
  tMd5Base64 md5;
  md5.Update(std::span<const std::uint8_t>(plain.data(), plain.size()));
  md5Base64 = md5.Final();
  return true;
}

tCodecOutcome WriteBytesInto(int destFd, const std::string& destName,
                             std::span<const std::uint8_t> bytes) {
  tCodecOutcome outcome;
  if (!WriteAll(destFd, bytes.data(), bytes.size())) {
    outcome.result = tCodecResult::DestError;
    outcome.error = errno != 0 ? errno : EIO;
    outcome.message = destName + ": " + ErrorText(outcome.error);
    return outcome;
  }
  outcome.written = static_cast<std::int64_t>(bytes.size());
  return outcome;
}

tCodecOutcome RestoreObject(std::string_view keyCheck, const std::string& objectFile,
                            const std::string& targetFile, const tCodecProgress& progress) {
  const std::string temp = PlatformTempFile("~KT");
  if (temp.empty()) {
    tCodecOutcome outcome;
    outcome.result = tCodecResult::DestError;
    outcome.message = "no temporary file in " + TempDir();
    return outcome;
  }
  struct tRemove {
    const std::string& path;
    ~tRemove() { unlink(path.c_str()); }
  } removeTemp{temp};
  tCodecOutcome outcome = DecryptFile(keyCheck, objectFile, temp, progress);
  if (!outcome.Ok()) return outcome;
  return InflateFile(temp, targetFile);
}

// ---- in memory ----

std::vector<std::uint8_t> CompressInMemory(std::span<const std::uint8_t> data) {
  if (data.size() > std::numeric_limits<uInt>::max())
    throw std::length_error("CompressInMemory: more than 4 GB");
  tDeflater deflater;
  z_stream& z = deflater.Stream();
  std::vector<std::uint8_t> output(deflateBound(&z, static_cast<uLong>(data.size())));
  z.next_in = const_cast<Bytef*>(data.data());  // zlib does not write through next_in
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = output.data();
  z.avail_out = static_cast<uInt>(output.size());
  const int code = deflate(&z, Z_FINISH);
  if (code != Z_STREAM_END) throw std::runtime_error("zlib: " + ZlibText(z, code));
  output.resize(z.total_out);
  return output;
}

std::vector<std::uint8_t> CompressAndEncryptInMemory(std::string_view keyCheck,
                                                     std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> object = CompressInMemory(data);
  tChainCipher cipher(CipherKeyFromKeyCheck(keyCheck).Span(), tCipherDirection::Encrypt);
  cipher.Final(object, object);
  return object;
}

}  // namespace qb
