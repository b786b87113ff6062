/*
 * Implements two memory streams: a read-only view over borrowed bytes, and an owning stream that
 * keeps its bytes in storage_. For the owning stream memory_ is a span over the front of storage_,
 * so every resize of storage_ must be followed by UpdateMemory, because the vector may move its
 * block. Write grows the content through SetSize, which rounds the capacity up to kCapacityStep
 * and zeros new bytes. LoadFromFile and SaveToFile move the whole content through
 * ACS_TACFileStream.
 */
#include "model/record_stream_memory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include "model/record_stream_file.h"

namespace qb {

std::size_t ACS_TACCustomMemoryStream::Read(void* buffer, std::size_t count) {
  const auto size = static_cast<std::int64_t>(memory_.size());
  // A position past the end, left by Seek, reads nothing.
  if (count == 0 || position_ >= size) return 0;
  // With size 10, position 7 and count 5, n is 3 and the position ends at 10.
  const std::size_t n = std::min(count, static_cast<std::size_t>(size - position_));
  std::memcpy(buffer, memory_.data() + position_, n);
  position_ += static_cast<std::int64_t>(n);
  return n;
}

std::size_t ACS_TACCustomMemoryStream::Write(const void*, std::size_t) {
  return 0;
}

std::int64_t ACS_TACCustomMemoryStream::Seek(std::int64_t offset, tSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == tSeekOrigin::Current) base = position_;
  if (origin == tSeekOrigin::End) base = static_cast<std::int64_t>(memory_.size());
  std::int64_t target = 0;
  // An offset that overflows 64 bits or lands before 0 gives -1 and leaves the position unchanged;
  // a target past the end is accepted.
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  position_ = target;
  return position_;
}

void ACS_TACMemoryStream::SetCapacity(std::size_t size) {
  // Rounds up to whole steps: 20000 bytes give 2 steps, so 32768 bytes; 0 gives 0.
  const std::size_t steps = size / kCapacityStep + (size % kCapacityStep != 0 ? 1 : 0);
  // std::vector keeps its own reserve growing geometrically, so the many small steps of
  // a growing stream do not copy the block each time.
  storage_.resize(steps * kCapacityStep);
}

void ACS_TACMemoryStream::SetSize(std::size_t size) {
  const std::size_t old = memory_.size();
  // From here to UpdateMemory, memory_ may point into a block that was freed or moved.
  SetCapacity(size);
  // Bytes beyond the old size can still hold earlier content: shrinking from 100 to 10 keeps 16384
  // bytes, and growing back to 50 must zero bytes 10 to 49.
  if (size > old)
    std::fill(storage_.begin() + static_cast<std::ptrdiff_t>(old),
              storage_.begin() + static_cast<std::ptrdiff_t>(size), 0);
  UpdateMemory(size);
  position_ = std::min(position_, static_cast<std::int64_t>(size));
}

std::size_t ACS_TACMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  std::int64_t end = 0;
  // A count beyond the int64 range, or a position plus count that overflows, writes nothing.
  if (count > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()) ||
      __builtin_add_overflow(position_, static_cast<std::int64_t>(count), &end))
    return 0;
  const auto endSize = static_cast<std::size_t>(end);
  // Fast path: the end fits in the capacity and the write starts inside or at the end of the
  // content, so there is no gap to fill.
  if (endSize > memory_.size() && endSize <= storage_.size() &&
      static_cast<std::size_t>(position_) <= memory_.size()) {
    // Appending within the capacity: no gap to fill with zeros.
    UpdateMemory(endSize);
  } else if (endSize > memory_.size()) {
    try {
      SetSize(endSize);
    } catch (const std::bad_alloc&) {
      return 0;
    } catch (const std::length_error&) {
      return 0;
    }
  }
  // By now storage_ holds at least `end` bytes in every branch.
  std::memcpy(storage_.data() + position_, buffer, count);
  position_ = end;
  return count;
}

void ACS_TACMemoryStream::Clear() {
  storage_.clear();
  storage_.shrink_to_fit();
  UpdateMemory(0);
  position_ = 0;
}

void ACS_TACMemoryStream::LoadFromFile(const std::string& fileName) {
  // Deny-write takes a shared lock, so opening fails while another process holds an exclusive lock
  // on the file.
  ACS_TACFileStream file(fileName, kFileOpenRead | kFileShareDenyWrite);
  const std::int64_t size = file.Size();
  if (size < 0) throw EReadError();
  SetSize(static_cast<std::size_t>(size));
  position_ = 0;
  // A short read empties the stream, so no partial content is left behind.
  if (file.Read(storage_.data(), memory_.size()) != memory_.size()) {
    Clear();
    throw EReadError();
  }
}

void ACS_TACMemoryStream::SaveToFile(const std::string& fileName) const {
  ACS_TACFileStream file(fileName, kFileCreate);
  // kFileCreate truncates an existing file first; after a short write the file keeps only what was
  // written.
  if (file.Write(memory_.data(), memory_.size()) != memory_.size()) throw EWriteError();
}

}  // namespace qb
