#include "engine/object_fetcher.h"

#include "engine/payload_codec.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"

namespace qb {
namespace {

// Lanes for downloads, the largest object fetched ahead, and how many objects may wait.
constexpr int kDownloadLanes = 4;
constexpr std::int64_t kFetchedBytes = 1 << 20;
constexpr std::size_t kFetchedAhead = 8;
// The largest file decrypted and inflated into memory on a lane.
constexpr std::int64_t kRestoredBytes = 1 << 20;

}  // namespace

tObjectFetcher::tObjectFetcher(std::vector<tWanted> order, std::string backupDir,
                               std::string keyCheck)
    : backupDir_(std::move(backupDir)), key_(std::move(keyCheck)) {
  order_.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order_.push_back({order[i], std::nullopt, {}, false, {}, {}});
    position_.try_emplace(order[i].number, i);
  }
}

tObjectFetcher::~tObjectFetcher() {
  lanes_.reset();  // stops and waits for the downloads still running
  for (tSlot& slot : order_)
    if (!slot.file.empty()) DeleteFileAt(slot.file);
}

void tObjectFetcher::Drop(std::size_t slot) {
  dropped_.push_back(slot);
  CollectDropped();
}

// A dropped object's file goes once its download has ended (the lane may still write it).
void tObjectFetcher::CollectDropped() {
  std::erase_if(dropped_, [this](std::size_t index) {
    tSlot& slot = order_[index];
    if (slot.ticket) {
      if (!lanes_->Ended(*slot.ticket)) return false;
      lanes_->Wait(*slot.ticket);
      slot.ticket.reset();
    }
    if (!slot.file.empty()) DeleteFileAt(slot.file);
    slot.file.clear();
    std::vector<std::uint8_t>().swap(slot.plain);
    return true;
  });
}

void tObjectFetcher::TopUp() {
  if (!lanes_ || !lanes_->Available()) return;
  std::size_t waiting = 0;
  for (std::size_t i = next_; i < started_; ++i)
    if (order_[i].ticket) ++waiting;
  while (started_ < order_.size() && waiting < kFetchedAhead) {
    tSlot& slot = order_[started_++];
    if (slot.wanted.storedSize > kFetchedBytes) continue;
    slot.file = PlatformTempTarget("~KT");
    if (slot.file.empty()) continue;  // the restore makes its own and says what failed
    // A small file is also decrypted and inflated on the lane; a failure there leaves the
    // downloaded object to the restore, which tells what went wrong.
    std::function<void()> then;
    if (slot.wanted.size >= 0 && slot.wanted.size <= kRestoredBytes)
      then = [this, &slot] {
        slot.restored = RestoreObjectToMemory(key_.Get(), slot.file,
                                              static_cast<std::size_t>(slot.wanted.size) + 1,
                                              slot.plain, slot.md5);
        if (slot.restored) DeleteFileAt(slot.file);
      };
    slot.ticket =
        lanes_->Start({.upload = false,
                       .local = slot.file,
                       .remote = backupDir_ + "\\kt" + std::to_string(slot.wanted.number) + ".swf",
                       .display = {},
                       .then = std::move(then)});
    ++waiting;
  }
}

std::optional<tFetchedObject> tObjectFetcher::Take(std::int32_t number,
                                                   tQuillbankConnection& connection,
                                                   const std::function<bool()>& stopRequested) {
  if (!lanes_) lanes_ = std::make_unique<tTransferLanes>(connection, kDownloadLanes);
  const auto found = position_.find(number);
  if (found == position_.end() || found->second < next_) return std::nullopt;
  // A slot further on (a folder the restore left out, a file the user kept) waits no more.
  for (; next_ < found->second; ++next_)
    Drop(next_);
  tSlot& slot = order_[next_++];
  if (started_ < next_) started_ = next_;
  TopUp();
  std::optional<tFetchedObject> fetched;
  if (slot.ticket) {
    const tLaneResult download =
        lanes_->WaitUnlessStopped(*slot.ticket, stopRequested, std::chrono::milliseconds(0));
    fetched = tFetchedObject{.file = std::move(slot.file),
                             .download = download,
                             .restored = slot.restored && download.result == crOk,
                             .plain = std::move(slot.plain),
                             .md5 = std::move(slot.md5)};
    slot.ticket.reset();
    slot.file.clear();
  }
  return fetched;
}

}  // namespace qb
