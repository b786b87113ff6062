// The directory monitor on inotify: change events on the owner's thread, sub-folders,
// the properties and their errors, and the end of the watch thread.

#include "model/dir_monitor.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "support/temp_tree.h"

namespace qb {
namespace {

using namespace std::chrono_literals;
using test::TempTree;

// Each entry of /proc/self/task other than "." and ".." is one thread of this process; the count
// shows the watch thread starting and ending.
int ThreadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

class DirMonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Change callbacks run inside queue_.WaitAndDrain on the test thread, so a call from the watch
    // thread would fail the thread check.
    monitor_.OnDirChange = [this](TDirMon& sender) {
      EXPECT_EQ(&sender, &monitor_);
      EXPECT_EQ(std::this_thread::get_id(), ownerThread_);
      ++changes_;
    };
    monitor_.OnStart = [this](TDirMon&) { ++starts_; };
    monitor_.OnStop = [this](TDirMon&) { ++stops_; };
  }

  // Drains the queue until a change arrived or the time is up; the number of changes.
  int WaitForChange(std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Returns as soon as one change has been delivered, draining in 20 ms steps until then.
    while (changes_ == 0 && std::chrono::steady_clock::now() < end)
      queue_.WaitAndDrain(20ms);
    return changes_;
  }
  // Drains what arrives within a short time; the number of changes.
  int Settle() {
    // Always waits the full 300 ms, even after a change, so tests can show that nothing arrived.
    const auto end = std::chrono::steady_clock::now() + 300ms;
    while (std::chrono::steady_clock::now() < end)
      queue_.WaitAndDrain(20ms);
    return changes_;
  }

  TempTree tree_;
  tEventQueue queue_;
  // Declared after queue_, so the monitor is built after the queue it holds and destroyed before
  // it.
  TDirMon monitor_{queue_};
  // Captured when the fixture is constructed, which happens on the test thread.
  std::thread::id ownerThread_ = std::this_thread::get_id();
  int changes_ = 0;
  int starts_ = 0;
  int stops_ = 0;
};

TEST_F(DirMonTest, DefaultsAndFilterMapping) {
  EXPECT_EQ(monitor_.Directory(), "");
  EXPECT_EQ(monitor_.NotifyFilter(), tDirMonFilter{tDirMonValue::FileName});
  EXPECT_FALSE(monitor_.Nested());
  EXPECT_FALSE(monitor_.Running());
  const tDirMonFilter all = {tDirMonValue::FileName,   tDirMonValue::DirName,
                             tDirMonValue::Attributes, tDirMonValue::Size,
                             tDirMonValue::LastWrite,  tDirMonValue::Security};
  // Security maps to 256, not to the next bit after 16, so the bit values are not consecutive.
  EXPECT_EQ(DirMonFilterBits(all), 1u | 2u | 4u | 8u | 16u | 256u);
  EXPECT_EQ(DirMonInotifyMask({tDirMonValue::DirName}),
            std::uint32_t{IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO});
  EXPECT_EQ(DirMonInotifyMask({tDirMonValue::Size}), std::uint32_t{IN_MODIFY});
  EXPECT_EQ(DirMonInotifyMask({tDirMonValue::Security}), std::uint32_t{IN_ATTRIB});
  EXPECT_EQ(DirMonInotifyMask({}), 0u);
}

TEST_F(DirMonTest, CreatingAFileRaisesTheChangeOnTheOwnersThread) {
  // Setting a non-empty folder starts the watch at once, as Running and starts_ show.
  monitor_.SetDirectory(tree_.Root());
  ASSERT_TRUE(monitor_.Running());
  EXPECT_EQ(starts_, 1);
  tree_.WriteFile("neu.txt", "x");
  EXPECT_GE(WaitForChange(), 1);
  monitor_.Stop();
  EXPECT_EQ(stops_, 1);
  EXPECT_FALSE(monitor_.Running());
  // -1 is the result after a normal Stop; a watch that failed reports an errno value instead, as
  // the missing-folder test shows.
  EXPECT_EQ(monitor_.WatchThreadResult(), -1);
}

TEST_F(DirMonTest, NothingArrivesWithoutDraining) {
  monitor_.SetDirectory(tree_.Root());
  tree_.WriteFile("neu.txt", "x");
  const auto end = std::chrono::steady_clock::now() + 5s;
  // Polls Pending without draining, so the event stays queued and OnDirChange cannot run.
  while (queue_.Pending() == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  EXPECT_GE(queue_.Pending(), 1u);
  EXPECT_EQ(changes_, 0);  // the watch thread never calls the component itself
  // Queued notifications of an ended watch are dropped.
  monitor_.Stop();
  // Settle drains the queue after Stop; changes_ staying at 0 shows that the queued event was
  // dropped.
  Settle();
  EXPECT_EQ(changes_, 0);
}

TEST_F(DirMonTest, SubFoldersCountOnlyWhenNested) {
  tree_.MakeFolder("unter/tief");
  monitor_.SetDirectory(tree_.Root());
  tree_.WriteFile("unter/tief/a.txt", "x");
  // The file is two levels below the watched folder, and without nesting that change is not
  // reported.
  EXPECT_EQ(Settle(), 0);
  monitor_.Stop();

  // Nesting is switched on while stopped, and Start picks up the new setting.
  monitor_.SetNested(true);
  monitor_.Start();
  tree_.WriteFile("unter/tief/b.txt", "x");
  EXPECT_GE(WaitForChange(), 1);

  // A sub-folder made while watching is watched as well.
  changes_ = 0;
  tree_.MakeFolder("unter/spaeter");
  // Settle lets the new folder come under watch and drains any event its creation caused; changes_
  // is then reset so only the file write counts.
  Settle();
  changes_ = 0;
  tree_.WriteFile("unter/spaeter/c.txt", "x");
  EXPECT_GE(WaitForChange(), 1);
}

TEST_F(DirMonTest, FilterDecidesWhichChangesCount) {
  const std::string file = tree_.WriteFile("da.txt", "x");
  tree_.MakeFolder("ordner");
  // File names only (the default): a new folder and a change of content do not count.
  monitor_.SetDirectory(tree_.Root());
  tree_.MakeFolder("neuer-ordner");
  tree_.WriteFile("da.txt", "mehr");
  EXPECT_EQ(Settle(), 0);
  monitor_.Stop();

  // Each filter change is made between Stop and Start, since changing it while running throws.
  monitor_.SetNotifyFilter({tDirMonValue::DirName});
  monitor_.Start();
  tree_.MakeFolder("noch-ein-ordner");
  EXPECT_GE(WaitForChange(), 1);
  monitor_.Stop();

  changes_ = 0;
  monitor_.SetNotifyFilter({tDirMonValue::Attributes});
  monitor_.Start();
  chmod(file.c_str(), 0640);
  EXPECT_GE(WaitForChange(), 1);
  monitor_.Stop();

  changes_ = 0;
  monitor_.SetNotifyFilter({tDirMonValue::Size});
  monitor_.Start();
  tree_.WriteFile("da.txt", "noch mehr Inhalt");
  EXPECT_GE(WaitForChange(), 1);
}

TEST_F(DirMonTest, DirectoryNamesAndRestarts) {
  const std::string folder = tree_.MakeFolder("x");
  monitor_.SetDirectory(folder + "/");
  // Trailing slashes are stripped, so "x/" and "x//" count as the same folder as "x" and cause no
  // restart.
  EXPECT_EQ(monitor_.Directory(), folder);
  EXPECT_EQ(starts_, 1);
  monitor_.SetDirectory(folder);  // the same folder: no restart
  monitor_.SetDirectory(folder + "//");
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(stops_, 0);

  monitor_.SetDirectory("/");  // another folder: stop, then start
  // The root "/" keeps its slash.
  EXPECT_EQ(monitor_.Directory(), "/");
  EXPECT_EQ(stops_, 1);
  EXPECT_EQ(starts_, 2);

  monitor_.SetDirectory("");  // stopped, and nothing to start
  EXPECT_FALSE(monitor_.Running());
  EXPECT_EQ(stops_, 2);
  EXPECT_EQ(starts_, 2);
  monitor_.Start();  // still nothing without a folder
  EXPECT_FALSE(monitor_.Running());
}

TEST_F(DirMonTest, ErrorsHaveTheirMessages) {
  try {
    // Stop on a monitor that was never started throws rather than doing nothing.
    monitor_.Stop();
    FAIL() << "no exception";
  } catch (const EDirMonError& e) {
    EXPECT_STREQ(e.what(), "DirMon not started");
  }
  monitor_.SetDirectory(tree_.Root());
  try {
    monitor_.SetNotifyFilter({tDirMonValue::Size});
    FAIL() << "no exception";
  } catch (const EDirMonError& e) {
    EXPECT_STREQ(e.what(), "Unable to change NotifyFilter when DirMon is running");
  }
  // A refused filter change leaves the previous filter in place.
  EXPECT_EQ(monitor_.NotifyFilter(), tDirMonFilter{tDirMonValue::FileName});
  monitor_.Stop();

  // No descriptor for the stop signal: the component stays idle.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit none = saved;
  none.rlim_cur = 0;
  // With a current limit of 0 no new descriptor can be opened. The limit is restored before any
  // check that could end the test early, so later tests still have descriptors.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  std::string message;
  try {
    monitor_.Start();
  } catch (const EDirMonError& e) {
    message = e.what();
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(message, "CreateMutex failed");
  EXPECT_FALSE(monitor_.Running());
  // The failed Start sends no notifications: the stop counted here comes from the earlier Stop,
  // and the start from SetDirectory.
  EXPECT_EQ(stops_, 1);
  EXPECT_EQ(starts_, 1);
}

TEST_F(DirMonTest, AFolderThatCannotBeWatchedEndsTheThreadButCountsAsRunning) {
  monitor_.SetDirectory(tree_.Path("fehlt"));
  // Running reports true even for a missing folder. The thread sets its result asynchronously, so
  // the loop polls for up to 5 s.
  EXPECT_TRUE(monitor_.Running());
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (monitor_.WatchThreadResult() == -1 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(monitor_.WatchThreadResult(), ENOENT);
  monitor_.Stop();
  // Stop still works after the thread has ended on its own, and it still sends OnStop.
  EXPECT_EQ(stops_, 1);
}

TEST_F(DirMonTest, DestroyingARunningMonitorEndsItsThread) {
  const int before = ThreadCount();
  int stops = 0;
  int changes = 0;
  {
    TDirMon monitor(queue_);
    monitor.OnStop = [&stops](TDirMon&) { ++stops; };
    monitor.OnDirChange = [&changes](TDirMon&) { ++changes; };
    monitor.SetNested(true);
    monitor.SetDirectory(tree_.Root());
    // A nested watch adds exactly one thread.
    EXPECT_EQ(ThreadCount(), before + 1);
    tree_.WriteFile("a.txt", "x");
    const auto end = std::chrono::steady_clock::now() + 5s;
    // Waits until an event is queued, so the monitor is destroyed with work still pending.
    while (queue_.Pending() == 0 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(ThreadCount(), before);
  EXPECT_EQ(stops, 0);  // no stop notification on destruction
  queue_.Drain();       // what the gone monitor left in the queue reaches nobody
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace qb
