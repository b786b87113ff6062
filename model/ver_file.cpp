/*
 * Implements a file entry of the version tree, which owns its versions in list order and hands
 * them out by index. A version is marked for removal with Number -1, and DeleteMarkedVersions
 * drops all marked ones together. The stream record is the name, a count and that many version
 * records. LoadFromStream renames the entry through its owning folder so that the folder's name
 * index follows.
 */
#include <algorithm>

#include "model/record_stream.h"
#include "model/version_tree.h"
#include "shell/core/paths.h"

namespace qb {

tVerVersion* tVerFile::Version(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return versions_[static_cast<size_t>(index)].get();
}

tVerVersion& tVerFile::NewVersion() {
  versions_.push_back(std::make_unique<tVerVersion>(this));
  return *versions_.back();
}

tVerVersion& tVerFile::CreateVersion(std::int32_t number, std::uint8_t kind, std::string hash) {
  tVerVersion& version = NewVersion();
  version.Number = number;
  version.Kind = kind;
  version.Hash = std::move(hash);
  return version;
}

void tVerFile::DeleteVersion(const tVerVersion* version) {
  // A version that is not in the list leaves the list unchanged.
  std::erase_if(versions_, [version](const auto& owned) { return owned.get() == version; });
}

void tVerFile::DeleteMarkedVersions() {
  std::erase_if(versions_, [](const auto& owned) { return owned->Number == -1; });
}

std::string tVerFile::FullName() const {
  // A file with no folder, or one directly in the root, is named by its name alone.
  if (!dir_ || !dir_->Parent()) return name_;
  return JoinPath(dir_->FolderPath(), name_);
}

tVerVersion* tVerFile::LatestVersion(int minKind) const {
  tVerVersion* latest = nullptr;
  for (const auto& version : versions_) {
    // With minKind 0 only missing versions are skipped.
    if (version->Kind < minKind || version->Missing) continue;
    // The strict comparison keeps the first of several versions with equal times.
    if (!latest || version->FileTime > latest->FileTime) latest = version.get();
  }
  return latest;
}

void tVerFile::SortByBackupTime() {
  const auto earlier = [](const auto& a, const auto& b) { return a->BackupTime < b->BackupTime; };
  // Mostly they are in order already; the stable sort would still take a buffer.
  if (std::is_sorted(versions_.begin(), versions_.end(), earlier)) return;
  std::stable_sort(versions_.begin(), versions_.end(), earlier);
}

void tVerFile::SaveToStream(ACS_TACStream& stream) const {
  stream.WriteString(name_);
  stream.WriteInteger(Count());
  for (const auto& version : versions_)
    version->SaveToStream(stream);
}

void tVerFile::LoadFromStream(ACS_TACStream& stream) {
  const std::string name = stream.ReadString();
  // The rename goes through the folder so that its fileIndex_ moves the entry to the new key.
  if (dir_)
    dir_->RenameFile(this, name);
  else
    name_ = name;
  LoadVersionsFromStream(stream);
}

void tVerFile::LoadVersionsFromStream(ACS_TACStream& stream) {
  // Any previous versions are discarded before the new ones are read.
  versions_.clear();
  const std::int32_t count = stream.ReadInteger();
  if (count < 0) throw EReadError();
  for (std::int32_t i = 0; i < count; ++i)
    NewVersion().LoadFromStream(stream);
}

}  // namespace qb
