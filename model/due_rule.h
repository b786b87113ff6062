#pragma once
// The due rule of the scheduled check: for every file a rule selects, whether it must be
// backed up now, and whether it is overdue. The worker walks all rules with this as the
// callback and its job list as the queue; the clock, the tolerance and the file facts
// come in from outside so that the rule can be tried with any of them.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/date_time.h"

namespace qb {

class tFolderStat;
class tHost;
class tRegel;
class tVerDir;
class tVerFile;
class tVerRoot;

// What the due rule needs of the worker's job list.
class tJobQueue {
 public:
  virtual ~tJobQueue() = default;
  // The position of the job for a file name (compared as the file system does), or -1.
  virtual int IndexOfJob(const std::string& fileName) const = 0;
  // The schedule kind of the rule set of the job's rule.
  virtual int JobKind(int index) const = 0;
  virtual void RemoveJob(int index) = 0;
  virtual void AddJob(const std::string& fileName, tVerFile& entry, std::int64_t size,
                      tRegel& rule) = 0;
};

struct tFileFacts {
  tDateTime modified = 0;
  std::int64_t size = 0;
};
// The current facts of a file; nothing when it cannot be read any more.
using tFileFactsSource = std::function<std::optional<tFileFacts>(const std::string& fileName)>;

// The facts from the file system.
std::optional<tFileFacts> FileFactsFromDisk(const std::string& fileName);
// The same for a walk: the files of one folder are looked up in the folder held open
// (`folders`, which the walk may tell the files it is going to ask for; a new one when none
// is given).
tFileFactsSource FolderFactsFromDisk(std::shared_ptr<tFolderStat> folders = nullptr);

class tDueRule {
 public:
  // `tolerance`: the days a file may be overdue ("Sicherungstoleranz").
  tDueRule(tVerRoot& versions, tJobQueue& queue, tDateTime now, int tolerance,
           tFileFactsSource facts = FolderFactsFromDisk(), tHost* host = nullptr)
      : versions_(versions),
        queue_(queue),
        now_(now),
        tolerance_(tolerance),
        facts_(std::move(facts)),
        host_(host) {}

  // The callback for a file found by a rule: 1 when the user has stopped (the walk ends),
  // else 0. Queues a job for a file that is due; one job per file, the higher kind wins.
  int operator()(const std::string& fileName, tRegel& rule);

  // Some file is older than its interval plus the tolerance.
  bool Overdue() const { return overdue_; }

  // The user's "back up now, all of it": a changed file is due whatever its interval says.
  // A file of the kind "einmal" that has a version stays as it is (its changes are ignored).
  void IgnoreInterval(bool ignore) { ignoreInterval_ = ignore; }
  // The files that changed since their version but whose interval has not passed yet, each
  // with the time it becomes due (the earliest, when several rules select it). A file that
  // another rule queued is among them too; the caller leaves those out.
  const std::unordered_map<std::string, tDateTime>& NotDueYet() const { return notDueYet_; }

 private:
  // The entry of a file in the version tree, made when missing.
  tVerFile& Entry(const std::string& fileName);

  tVerRoot& versions_;
  tJobQueue& queue_;
  tDateTime now_;
  int tolerance_;
  tFileFactsSource facts_;
  tHost* host_;
  bool overdue_ = false;
  bool ignoreInterval_ = false;
  std::unordered_map<std::string, tDateTime> notDueYet_;
  // The folder of the last file (a walk adds entries, nothing removes folders meanwhile).
  std::string lastFolder_;
  tVerDir* lastDir_ = nullptr;
};

}  // namespace qb
