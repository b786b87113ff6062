/*
 * Makes objects ahead on worker threads. Ahead queues a path. A thread moves the path from
 * waiting_ to making_, writes the object to a temporary file with MakeObject and parks the result
 * in made_. Take either hands that result over or returns nothing, so the caller makes the object
 * itself. One mutex guards the three collections, and changed_ wakes both the threads and the
 * takers. The destructor stops the threads, joins them and deletes the files no one took.
 */
#include "engine/object_maker.h"

#include <algorithm>
#include <cerrno>

#include "platform/file_system.h"
#include "shell/core/paths.h"

namespace qb {

tObjectMaker::tObjectMaker(std::string keyCheck,
                           std::function<void(const std::string&, std::int64_t)> readHook,
                           int threads)
    : key_(std::move(keyCheck)), readHook_(std::move(readHook)) {
  // At least one thread is started, even when the count is zero or negative.
  for (int i = 0; i < std::max(1, threads); ++i)
    threads_.emplace_back([this] { Run(); });
}

tObjectMaker::~tObjectMaker() {
  {
    std::lock_guard lock(mutex_);
    // stopping_ is set under the lock, so a thread between its check and its wait cannot miss the
    // wake-up.
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
  // This runs after the joins, so no thread can still be writing these files.
  for (auto& [path, object] : made_)
    if (!object.file.empty()) DeleteFileAt(object.file);
}

void tObjectMaker::Ahead(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    // A path already queued, being made or made is not queued a second time.
    if (making_.contains(path) || made_.contains(path) ||
        std::find(waiting_.begin(), waiting_.end(), path) != waiting_.end())
      return;
    waiting_.push_back(path);
  }
  changed_.notify_all();
}

std::optional<tMadeObject> tObjectMaker::Take(const std::string& path) {
  std::unique_lock lock(mutex_);
  // Not begun yet: the taker makes it on its own thread rather than wait for this one.
  if (const auto waiting = std::find(waiting_.begin(), waiting_.end(), path);
      waiting != waiting_.end()) {
    waiting_.erase(waiting);
    return std::nullopt;
  }
  // A path that was never queued has nothing to wait for.
  if (!making_.contains(path) && !made_.contains(path)) return std::nullopt;
  // Waits until a thread parks the result; after a stop, nothing is returned.
  changed_.wait(lock, [&] { return made_.contains(path) || stopping_; });
  const auto found = made_.find(path);
  if (found == made_.end()) return std::nullopt;
  tMadeObject object = std::move(found->second);
  made_.erase(found);
  return object;
}

void tObjectMaker::Run() {
  for (;;) {
    std::string path;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      // A stop ends the thread even when paths are still waiting.
      if (stopping_) return;
      path = waiting_.front();
      waiting_.pop_front();
      making_.insert(path);
    }
    tMadeObject object;
    // errno is cleared so any value left afterwards comes from PlatformTempFile; EIO is used when
    // it sets none.
    errno = 0;
    object.file = PlatformTempFile("~KT");
    if (object.file.empty()) {
      object.outcome.result = tCodecResult::DestError;
      object.outcome.error = errno != 0 ? errno : EIO;
      object.outcome.message = "no temporary file in " + TempDir();
      object.noTempFile = true;
    } else {
      const tReadHook hook =
          readHook_ ? tReadHook([this, &path](std::int64_t done) { readHook_(path, done); })
                    : tReadHook();
      // A stop of the run ends the making at the next piece. What goes wrong on this thread
      // becomes the outcome, as it would on the run's.
      try {
        // The progress callback returns false once stopping_ is set, which ends the making.
        object.outcome = MakeObject(
            key_.Get(), path, object.file, [this](double) { return !stopping_.load(); },
            &object.read, hook);
      } catch (const std::exception& e) {
        object.outcome.result = tCodecResult::CodecError;
        object.outcome.message = e.what();
      }
      // The partial file of a failed object is deleted and its name cleared, so neither the taker
      // nor the destructor uses it.
      if (!object.outcome.Ok()) {
        DeleteFileAt(object.file);
        object.file.clear();
      }
    }
    {
      std::lock_guard lock(mutex_);
      making_.erase(path);
      // Failures are parked too, so Take returns their outcome and does not block.
      made_[path] = std::move(object);
    }
    changed_.notify_all();
  }
}

}  // namespace qb
