#include "model/due_rule.h"

#include <memory>

#include "model/regel_menge.h"
#include "model/schedule.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/host.h"

namespace qb {

std::optional<tFileFacts> FileFactsFromDisk(const std::string& fileName) {
  const auto info = GetFileInfo(fileName);
  if (!info || info->directory) return std::nullopt;
  return tFileFacts{info->lastWrite, info->size};
}

tFileFactsSource FolderFactsFromDisk() {
  return [folders = std::make_shared<tFolderStat>()](
             const std::string& fileName) -> std::optional<tFileFacts> {
    const auto info = folders->Get(fileName);
    if (!info || info->directory) return std::nullopt;
    return tFileFacts{info->lastWrite, info->size};
  };
}

int tDueRule::operator()(const std::string& fileName, tRegel& rule) {
  if (host_ && host_->AbortRequested()) return 1;
  const int kind = KindOfRule(rule);
  if (kind == kKindInactive) return 0;

  tVerFile& entry = versions_.FindOrCreateFile(fileName);
  const tVerVersion* latest = entry.LatestVersion(kind);

  // A file that vanished since the walk found it is not due: there is nothing to store,
  // and its age would be meaningless.
  const std::optional<tFileFacts> facts = facts_ ? facts_(fileName) : std::nullopt;
  if (!facts) return 0;

  if (latest && latest->FileTime == facts->modified &&
      static_cast<std::int64_t>(latest->Size) == facts->size)
    return 0;

  const int interval = KindInterval(kind);
  double age = 0;
  if (latest) {
    age = now_ - latest->BackupTime;
    if (age < interval) return 0;
  } else {
    age = now_ - facts->modified;
  }
  if (age > static_cast<double>(interval) + tolerance_) overdue_ = true;

  if (const int queued = queue_.IndexOfJob(fileName); queued >= 0) {
    if (kind <= queue_.JobKind(queued)) return 0;
    queue_.RemoveJob(queued);
  }
  queue_.AddJob(fileName, entry, facts->size, rule);
  return 0;
}

}  // namespace qb
