/*
 * Decides, for each file a rule walk reports, whether a backup job is queued. It compares the
 * file's current facts with the latest version of the rule's kind, records files that changed but
 * are not yet due together with their due time, and flags overdue files. Entry keeps the last
 * folder's node, so files of one folder in a row skip the folder lookup.
 */
#include "model/due_rule.h"

#include <memory>

#include "model/regel_menge.h"
#include "model/schedule.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "platform/folder_stat.h"
#include "shell/core/host.h"

namespace qb {

std::optional<tFileFacts> FileFactsFromDisk(const std::string& fileName) {
  const auto info = GetFileInfo(fileName);
  if (!info || info->directory) return std::nullopt;
  return tFileFacts{info->lastWrite, info->size};
}

tFileFactsSource FolderFactsFromDisk(std::shared_ptr<tFolderStat> folders) {
  // With no stat object given, a new one is made; the lambda's capture keeps it alive.
  if (!folders) folders = std::make_shared<tFolderStat>();
  return [folders = std::move(folders)](const std::string& fileName) -> std::optional<tFileFacts> {
    const auto info = folders->Get(fileName);
    if (!info || info->directory) return std::nullopt;
    return tFileFacts{info->lastWrite, info->size};
  };
}

tVerFile& tDueRule::Entry(const std::string& fileName) {
  // A walk asks for the files of one folder after another: the folder is looked up once.
  const std::size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return versions_.FindOrCreateFile(fileName);
  // The folder keeps its trailing slash: "/home/a/b.txt" gives "/home/a/" and the file "b.txt".
  const std::string_view folder(fileName.data(), slash + 1);
  if (!lastDir_ || folder != lastFolder_) {
    lastDir_ = &versions_.FindOrCreateDir(folder);
    lastFolder_.assign(folder);
  }
  return lastDir_->FindOrCreateFile(std::string_view(fileName).substr(slash + 1));
}

int tDueRule::operator()(const std::string& fileName, tRegel& rule) {
  if (host_ && host_->AbortRequested()) return 1;
  const int kind = KindOfRule(rule);
  if (kind == kKindInactive) return 0;

  tVerFile& entry = Entry(fileName);
  const tVerVersion* latest = entry.LatestVersion(kind);

  // A file that vanished since the walk found it is not due: there is nothing to store,
  // and its age would be meaningless.
  const std::optional<tFileFacts> facts = facts_ ? facts_(fileName) : std::nullopt;
  if (!facts) return 0;

  // Same time and size as the latest version means unchanged, so the file is not due.
  if (latest && latest->FileTime == facts->modified &&
      static_cast<std::int64_t>(latest->Size) == facts->size)
    return 0;

  const int interval = KindInterval(kind);
  double age = 0;
  if (latest) {
    age = now_ - latest->BackupTime;
    // A version of the kind "once" inside its interval is never due, even when the interval is
    // ignored.
    if (age < interval && kind == kKindOnce) return 0;
    if (age < interval && !ignoreInterval_) {
      const tDateTime due = latest->BackupTime + interval;
      // When several rules select the file, the earliest due time is kept.
      const auto [at, added] = notDueYet_.try_emplace(fileName, due);
      if (!added && due < at->second) at->second = due;
      return 0;
    }
  } else {
    // With no version yet, age counts from the last write.
    age = now_ - facts->modified;
  }
  // With interval 7 and tolerance 2, an age of 9.5 sets the flag and an age of 9 does not.
  if (age > static_cast<double>(interval) + tolerance_) overdue_ = true;

  // One job per file: a queued job of the same or a higher kind stays, and a lower one is
  // replaced.
  if (const int queued = queue_.IndexOfJob(fileName); queued >= 0) {
    if (kind <= queue_.JobKind(queued)) return 0;
    queue_.RemoveJob(queued);
  }
  queue_.AddJob(fileName, entry, facts->size, rule);
  return 0;
}

}  // namespace qb
