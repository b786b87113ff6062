#pragma once
// TDirMon watches one folder and raises OnDirChange on the front end's thread whenever the
// operating system reports a change there. The watch runs in a thread of its own on
// inotify; an eventfd is the stop signal and wakes it at once. The thread never calls the
// component: it posts each notification (one read of inotify events that holds a change of
// a kind in NotifyFilter) through the front end's poster (platform/event_queue.h), and
// the call reaches the component on the front end's thread, unless the component is gone
// by then.
//
// Start, Stop and the setters belong to the thread that owns the component (the front
// end's thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/event_queue.h"

namespace qb {

// The kinds of change, in this order.
enum class tDirMonValue : std::uint8_t { FileName, DirName, Attributes, Size, LastWrite, Security };
using tDirMonFilter = std::set<tDirMonValue>;

// The change-notification bits of a filter: 1 file name, 2 folder name, 4 attributes,
// 8 size, 16 last write, 256 security.
std::uint32_t DirMonFilterBits(const tDirMonFilter& filter);
// The inotify events a filter asks for: names (files or folders) created, deleted or moved
// in or out; attributes and security: metadata (IN_ATTRIB); size: IN_MODIFY; last write:
// IN_MODIFY and IN_ATTRIB (a set file time).
std::uint32_t DirMonInotifyMask(const tDirMonFilter& filter);

// The errors of the component; what() is the message.
class EDirMonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TDirMon {
 public:
  using tNotifyEvent = std::function<void(TDirMon& sender)>;

  // `poster` carries the notifications to the front end's thread; it must outlive the
  // component.
  explicit TDirMon(tUiPoster& poster);
  // Ends a running watch (its thread first) without the stop notification.
  virtual ~TDirMon();
  TDirMon(const TDirMon&) = delete;
  TDirMon& operator=(const TDirMon&) = delete;

  const std::string& Directory() const { return directory_; }
  // Trailing "/" are removed (the root "/" keeps its own). A name other than the current
  // one stops a running watch, is stored, and starts the watch (nothing while it is empty).
  void SetDirectory(const std::string& directory);
  const tDirMonFilter& NotifyFilter() const { return filter_; }
  // Raises "Unable to change NotifyFilter when DirMon is running" while running.
  void SetNotifyFilter(const tDirMonFilter& filter);
  bool Nested() const { return nested_; }
  // Sub-folders are watched too (from the next start on).
  void SetNested(bool nested) { nested_ = nested; }

  tNotifyEvent OnDirChange;
  tNotifyEvent OnStart;
  tNotifyEvent OnStop;

  bool Running() const { return static_cast<bool>(watch_); }
  // Starts the watch when not running and Directory is not empty; raises "CreateMutex
  // failed" or "CreateThread failed" (the component stays idle then).
  void Start();
  // Stops the watch: signals the thread, waits for its end, raises the stop notification.
  // Raises "DirMon not started" when not running.
  void Stop();

  // How the watch thread of the running watch ended: 0 stopped, else the system's error
  // number (a folder that cannot be watched ends it at once); -1 while it runs or when
  // there is no watch.
  int WatchThreadResult() const;

 protected:
  // Raise OnDirChange, OnStart and OnStop.
  virtual void DirChange();
  virtual void StartNotification();
  virtual void StopNotification();

 private:
  struct tWatch;
  struct tAnchor;
  void EndWatch();

  tUiPoster& poster_;
  std::string directory_;
  tDirMonFilter filter_ = {tDirMonValue::FileName};
  bool nested_ = false;
  std::shared_ptr<tAnchor> anchor_;  // what posted calls find the component by
  std::unique_ptr<tWatch> watch_;
};

}  // namespace qb
