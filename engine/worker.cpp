/*
 * Holds the worker's lifetime, its queue of file jobs and its small services. The queue is a
 * vector of owned jobs plus a map from path to position, and every change to the vector updates
 * the map to match. QueueDueFiles and CheckFile build a due rule that gets the worker itself as
 * its job queue, so the rule walk fills the queue through AddJob and IndexOfJob. A single global
 * pointer registers the worker for Current. Progress, quota and busy displays all go through
 * host_, which is the host watch.
 */
#include "engine/worker.h"

#include <algorithm>

#include "engine/model_roots.h"
#include "model/regel_menge.h"
#include "model/schedule.h"
#include "model/version_tree.h"
#include "platform/folder_stat.h"
#include "platform/name_policy.h"
#include "platform/online_probe.h"
#include "shell/core/assertion.h"
#include "shell/core/host.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"
#include "shell/core/texts.h"

namespace qb {
namespace {

// Set by the constructor and read by Current; the destructor clears it only while it still points
// at the worker being destroyed.
tWorker* gWorker = nullptr;  // the program's worker

}  // namespace

tWorker::tWorker(std::unique_ptr<tQuillbankConnection> connection, tModelRoots& roots, tHost& host)
    : hostWatch_(host), connection_(std::move(connection)), roots_(roots), host_(hostWatch_) {
  // A second worker while one is registered fails this assertion before it registers.
  Check(gWorker == nullptr, "Worker", 719);
  Check(connection_ != nullptr, "Worker");
  gWorker = this;
  Log("--------------------------------------APP-Start");
  Log(IsProbeAvailable() ? "** IGCS valid" : "** IGCS not valid");
}

tWorker::~tWorker() {
  connection_.reset();
  RemoteList.reset();
  ClearJobs();
  // The guard leaves the global alone when it names a different worker.
  if (gWorker == this) gWorker = nullptr;
}

tWorker* tWorker::Current() {
  return gWorker;
}

void tWorker::RefuseReentry() const {
  // hostWatch_ knows whether a call into the host is running; an operation entered from such a
  // call fails here.
  Check(!hostWatch_.Inside(), "Worker");
}

// ---- the job queue ----

void tWorker::ClearJobs() {
  while (!jobs_.empty())
    jobs_.pop_back();
  // The map is cleared with the vector so that no path keeps a position of a job that is gone.
  jobIndex_.clear();
}

int tWorker::IndexOfJob(const std::string& fileName) const {
  // Names compare exactly (SameName), so the path itself is the key.
  const auto found = jobIndex_.find(fileName);
  // -1 when the path is not queued.
  return found == jobIndex_.end() ? -1 : static_cast<int>(found->second);
}

int tWorker::JobKind(int index) const {
  // at() throws on an index outside the queue; a job without a rule has kind 0.
  const tRegel* rule = jobs_.at(static_cast<size_t>(index))->Rule;
  return rule ? KindOfRule(*rule) : 0;
}

void tWorker::RemoveJob(int index) {
  const auto at = static_cast<std::size_t>(index);
  // The map entry goes first, because its key is read from the job that is about to be erased.
  jobIndex_.erase(jobs_.at(at)->Path);
  jobs_.erase(jobs_.begin() + index);
  // The jobs behind it moved up by one (a run removes from the back: nothing moves then).
  for (std::size_t i = at; i < jobs_.size(); ++i)
    jobIndex_[jobs_[i]->Path] = i;
}

void tWorker::AddJob(const std::string& fileName, tVerFile& entry, std::int64_t size,
                     tRegel& rule) {
  // The size before the push is the new job's position.
  jobIndex_[fileName] = jobs_.size();
  jobs_.push_back(std::make_unique<tFileJob>(fileName, &entry, size, &rule));
}

int tWorker::CheckFile(const std::string& fileName, tRegel& rule) {
  const int tolerance = ReadSetting(kSicherungstoleranz);
  tDueRule due(*roots_.versions, *this, Clock(), tolerance, FolderFactsFromDisk(), &host_);
  const int result = due(fileName, rule);
  // Only raises Overdue, never clears it; QueueDueFiles resets it for a whole walk.
  if (due.Overdue()) Overdue = true;
  return result;
}

bool tWorker::QueueDueFiles() {
  ClearJobs();
  // Reset so that the flag reflects this walk alone.
  Overdue = false;
  const int tolerance = ReadSetting(kSicherungstoleranz);
  // The walk tells the facts ahead which files it will ask for, so that a second thread
  // can share the lookups of a large folder.
  const auto folders = std::make_shared<tFolderStat>();
  tDueRule due(*roots_.versions, *this, Clock(), tolerance, FolderFactsFromDisk(folders), &host_);
  due.IgnoreInterval(AllChangedFiles);
  // The user's "all of it" applies to this one walk only.
  AllChangedFiles = false;
  const tFolderHook expect = [&folders](const std::string&,
                                        std::span<const std::string> fileNames) {
    folders->Expect(fileNames);
  };
  // A nonzero result means the walk was stopped.
  const int result = roots_.rules->ForEachFile(
      [&due](const std::string& fileName, tRegel& rule) { return due(fileName, rule); }, &host_,
      &expect);
  Overdue = due.Overdue();
  NotDueYetCount = 0;
  NextDueTime = 0;
  // Example: two files due at 5 and 3, neither queued by another rule, give NotDueYetCount 2 and
  // NextDueTime 3.
  for (const auto& [path, dueTime] : due.NotDueYet()) {
    if (IndexOfJob(path) >= 0) continue;  // another rule queued it
    ++NotDueYetCount;
    if (NextDueTime == 0 || dueTime < NextDueTime) NextDueTime = dueTime;
  }
  return result == 0;
}

// ---- small services ----

std::string tWorker::WorkerText(int index) {
  return LoadUnitText(kUnitWorker, index);
}

void tWorker::Log(const std::string& line) {
  try {
    // Qualified to reach the free log function; unqualified, the name would resolve to this static
    // member and recurse.
    qb::Log(line);
  } catch (...) {
    // Without a log (or with a log that cannot be written) the work goes on.
  }
}

void tWorker::ShowQuota() {
  if (!QuotaKnown) {
    // Without quota figures the display gets no fraction, the bytes the index counts, and -1 as
    // its total.
    host_.ShowQuota(0.0, StoredBytes(), -1);
    return;
  }
  auto used = [](std::int32_t total, std::int32_t free) {
    // A total below 1 counts as full.
    if (total < 1) return 1.0;
    return static_cast<double>(total - free) / total;
  };
  // The fuller of space and file count wins. Example: 1000 KB with 250 free gives 0.75, and 100
  // files with 50 free gives 0.5, so 0.75 is shown; the clamp holds free above total at 0.
  double fraction = std::max(used(QuotaTotalKb, QuotaFreeKb), used(FilesTotal, FilesFree));
  fraction = std::clamp(fraction, 0.0, 1.0);
  // KB are widened to 64 bits before multiplying by 1024.
  host_.ShowQuota(fraction, (static_cast<std::int64_t>(QuotaTotalKb) - QuotaFreeKb) * 1024,
                  static_cast<std::int64_t>(QuotaTotalKb) * 1024);
}

std::int64_t tWorker::StoredBytes() {
  std::int64_t bytes = 0;
  roots_.versions->ForEachFile(false, [&bytes](tVerFile& file) {
    for (int i = 0; i < file.Count(); ++i)
      if (!file.Version(i)->Missing) bytes += file.Version(i)->StoredSize;
    return 0;
  });
  return bytes;
}

std::int32_t tWorker::CountVersions() {
  // Tree drawing stays suspended for the whole walk and resumes before the count returns.
  host_.SuspendTreeDrawing();
  VersionCount = 0;
  roots_.versions->ForEachFile(true, [this](tVerFile& file) {
    VersionCount += file.Count();
    host_.StepBusy();
    return 0;
  });
  host_.ResumeTreeDrawing();
  return VersionCount;
}

void tWorker::CountRuleFiles(tRegel& rule, std::int32_t& count, std::int64_t& size) {
  host_.SuspendTreeDrawing();
  host_.StartBusy(kBusyCountFiles);
  CollectCount = 0;
  CollectSize = 0;
  rule.ForEachFile(
      [this](const std::string& fileName, tRegel&) {
        ++CollectCount;
        // A negative size is counted as 0.
        CollectSize += std::max<std::int64_t>(0, FileSizeOf(fileName));
        return 0;
      },
      &host_);
  count = CollectCount;
  size = CollectSize;
  host_.FinishBusy();
  host_.ProgressEnd();
  host_.ResumeTreeDrawing();
}

std::vector<tRegel*> tWorker::RulesConcerning(const std::string& path) const {
  return roots_.rules->RulesConcerning(path);
}

void tWorker::MonitorTick(bool enabled) {
  RefuseReentry();
  if (!enabled) {
    // Turning monitoring off resets both flags, so the online question and the quota warning can
    // come again.
    NoOnlineQuestion = false;
    QuotaWarned = false;
    return;
  }
  if (Clock() < NextMonitorCheck) return;
  host_.StartBusy(kBusyBackup);
  CollectJobs(false);
  host_.FinishBusy();
  host_.ProgressEnd();
  host_.Refresh();
  const double minutes = MonitoringPeriodMinutes(ReadSetting(kUeberwachung));
  // tDateTime counts days, so minutes are divided by 1440; 60 minutes puts the next check 1/24 day
  // ahead.
  NextMonitorCheck = Clock() + minutes / (24.0 * 60.0);
}

bool tWorker::ReportProgress(const std::string& line1, const std::string& line2, float overall,
                             float current, std::int64_t /*bytes*/) {
  return host_.ProgressBoth(line1, line2, overall, current);
}

tProgressHandler tWorker::ProgressHandler() {
  // The handler captures this, so it must not be called after the worker is destroyed.
  return [this](const std::string& l1, const std::string& l2, float overall, float current,
                std::int64_t bytes) { return ReportProgress(l1, l2, overall, current, bytes); };
}

tProgressHandler tWorker::SimpleProgressHandler() {
  return
      [this](const std::string& l1, const std::string& l2, float overall, float current,
             std::int64_t bytes) { return ReportProgressSimple(l1, l2, overall, current, bytes); };
}

bool tWorker::ReportProgressSimple(const std::string& line1, const std::string& line2,
                                   float /*overall*/, float current, std::int64_t /*bytes*/) {
  // Only the current fraction is shown; the overall fraction and the bytes are dropped.
  return host_.ProgressTwo(line1, line2, current);
}

}  // namespace qb
