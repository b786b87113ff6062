#pragma once
// Objects made ahead: while one file's object uploads, the next file's object is compressed
// and encrypted on a thread of its own, so that the second core works and the upload does
// not wait for the compressor. Only the making moves to the thread: results, object numbers,
// quota charges, progress, messages and stops stay with the run on its own thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/key_chain.h"
#include "engine/payload_codec.h"

namespace qb {

// An object made ahead: its temporary file (the taker deletes it), how making it ended and
// what was read of the file.
struct tMadeObject {
  std::string file;
  tCodecOutcome outcome;
  tSourceRead read;
  bool noTempFile = false;  // no temporary file could be made for it
};

class tObjectMaker {
 public:
  // `readHook` (may be empty) is called on a maker's thread as the file is read. `threads`
  // objects are made at once.
  tObjectMaker(std::string keyCheck, std::function<void(const std::string&, std::int64_t)> readHook,
               int threads = 1);
  // Stops the thread; objects made and not taken are deleted.
  ~tObjectMaker();
  tObjectMaker(const tObjectMaker&) = delete;
  tObjectMaker& operator=(const tObjectMaker&) = delete;

  // Begins making the object of `path` unless it is already on its way or made.
  void Ahead(const std::string& path);
  // The object of `path` if it is made or being made (waits until it is made); nothing
  // otherwise: one asked for and not begun is taken off the list, and the taker makes it
  // itself while this thread makes the next.
  std::optional<tMadeObject> Take(const std::string& path);

 private:
  void Run();

  tErasingString key_;
  std::function<void(const std::string&, std::int64_t)> readHook_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;          // asked for, not begun
  std::set<std::string> making_;             // being made now
  std::map<std::string, tMadeObject> made_;  // made, not yet taken
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qb
