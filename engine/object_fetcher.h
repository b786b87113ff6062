#pragma once
// Objects fetched ahead for a folder restore: while the restore decrypts and inflates one
// file, the objects of the next files come down over lanes of their own
// (engine/transfer_lanes.h) into temporary files. Only small objects are fetched ahead; a
// large one comes down on the restore's own connection, where the user's stop ends it at
// once. What the restore does with an object (its checks, the target, the messages) stays
// on the restore's thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/key_chain.h"
#include "engine/transfer_lanes.h"

namespace qb {

// One object that came down ahead: its temporary file (the taker deletes it) and how the
// download ended; when `restored`, the lane also decrypted and inflated it: `plain` holds the
// file's bytes and `md5` their MD5 (the file then is gone).
struct tFetchedObject {
  std::string file;
  tLaneResult download;
  bool restored = false;
  std::vector<std::uint8_t> plain;
  std::string md5;
};

class tObjectFetcher {
 public:
  // One object of the restore's order: its number and its size on the server.
  struct tWanted {
    std::int32_t number;
    std::int64_t storedSize;
    std::int64_t size;  // of the file, as the index tells
  };
  // `order`: the objects in the order the restore will take them; `backupDir` the folder
  // they are in on the server. With the key check, small objects are also decrypted and
  // inflated on the lanes.
  tObjectFetcher(std::vector<tWanted> order, std::string backupDir, std::string keyCheck);
  // Downloads still running are stopped; the files fetched and not taken are deleted.
  ~tObjectFetcher();
  tObjectFetcher(const tObjectFetcher&) = delete;
  tObjectFetcher& operator=(const tObjectFetcher&) = delete;

  // The object of `number` when it was fetched ahead (waits for its download), else
  // nothing: the restore downloads it on `connection` itself. The first call makes the lanes
  // as companions of `connection` (connected by then). Objects of the order before it that
  // were not taken are dropped.
  // While it waits, a stop that `stopRequested` tells stops the downloads (the object then
  // ends with crAborted).
  std::optional<tFetchedObject> Take(std::int32_t number, tQuillbankConnection& connection,
                                     const std::function<bool()>& stopRequested);

 private:
  struct tSlot {
    tWanted wanted;
    std::optional<std::uint64_t> ticket;
    std::string file;
    // Written on the lane before its transfer ends, read after.
    bool restored = false;
    std::vector<std::uint8_t> plain;
    std::string md5;
  };
  void TopUp();
  void Drop(std::size_t slot);
  void CollectDropped();

  std::vector<tSlot> order_;
  std::unordered_map<std::int32_t, std::size_t> position_;  // the first slot of each number
  std::string backupDir_;
  tErasingString key_;
  std::size_t next_ = 0;                   // the first slot not taken or dropped
  std::size_t started_ = 0;                // the first slot not yet considered for fetching
  std::vector<std::size_t> dropped_;       // slots passed over whose files are still to go
  std::unique_ptr<tTransferLanes> lanes_;  // made at the first Take
};

}  // namespace qb
