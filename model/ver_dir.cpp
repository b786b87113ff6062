/*
 * Implements the folders of the version tree. A tVerDir owns its file entries in files_ and its
 * sub-folders as child nodes, and keeps two name indexes so that FindSubDir and FindFile need no
 * scan. Renames, new entries and removed entries go through the owning folder so that its indexes
 * follow. When an entry leaves an index, a lambda is passed that searches from the last entry
 * backwards for another one of the same name. FindOrCreateFile splits a full path and builds any
 * missing folders, ForEachFile walks the tree and can drop empty entries, and SaveToStream and
 * LoadFromStream handle the subtree recursively in the same order.
 */
#include <algorithm>

#include "model/record_stream.h"
#include "model/version_tree.h"
#include "shell/core/paths.h"

namespace qb {
namespace {

// Null for the root, which has no parent, and for a parent that is not a folder.
tVerDir* ParentDir(const tGenericNode& node) {
  return dynamic_cast<tVerDir*>(node.Parent());
}

}  // namespace

tVerDir::tVerDir(tGenericNode* parent)
    : tGenericNode(parent),
      dirIndex_([this](const tVerDir* dir) { return IndexOf(dir); }),
      fileIndex_([this](const tVerFile* file) {
        const auto it = std::find_if(files_.begin(), files_.end(),
                                     [file](const auto& owned) { return owned.get() == file; });
        return static_cast<int>(it - files_.begin());
      }) {
  // The folder is registered under the name it has now, usually still empty; a later SetName moves
  // it in the index through RenameSubDir.
  if (tVerDir* up = ParentDir(*this)) up->dirIndex_.Add(GetName(), this);
}

tVerDir::~tVerDir() {
  // Children go first, while this folder's indexes still exist for them to leave.
  DestroyChildren();
  files_.clear();
  // The root has no parent folder, so there is no index for it to leave.
  if (tVerDir* up = ParentDir(*this)) {
    up->dirIndex_.Remove(GetName(), this, [up](const std::string& name, const tVerDir* self) {
      for (int i = up->Count() - 1; i >= 0; --i) {
        tVerDir* dir = up->SubDir(i);
        if (dir && dir != self && dir->GetName() == name) return dir;
      }
      return static_cast<tVerDir*>(nullptr);
    });
  }
}

void tVerDir::SetName(std::string_view value) {
  // The old name is captured before the base class changes it, because the parent's index entry is
  // keyed by that old name.
  const std::string oldName = GetName();
  tGenericNode::SetName(value);
  if (tVerDir* up = ParentDir(*this)) up->RenameSubDir(this, oldName, GetName());
}

void tVerDir::RenameSubDir(tVerDir* dir, const std::string& oldName, const std::string& newName) {
  // Skipping an unchanged name avoids a pointless remove and re-add.
  if (oldName == newName) return;
  dirIndex_.Remove(oldName, dir, [this](const std::string& name, const tVerDir* self) {
    for (int i = Count() - 1; i >= 0; --i) {
      tVerDir* other = SubDir(i);
      if (other && other != self && other->GetName() == name) return other;
    }
    return static_cast<tVerDir*>(nullptr);
  });
  dirIndex_.Add(newName, dir);
}

void tVerDir::RenameFile(tVerFile* file, const std::string& newName) {
  if (file->name_ == newName) return;
  fileIndex_.Remove(file->name_, file, [this](const std::string& name, const tVerFile* self) {
    for (auto it = files_.rbegin(); it != files_.rend(); ++it)
      if (it->get() != self && (*it)->name_ == name) return it->get();
    return static_cast<tVerFile*>(nullptr);
  });
  // name_ changes only after the entry has left the index under its old key.
  file->name_ = newName;
  fileIndex_.Add(newName, file);
}

tVerFile* tVerDir::File(int index) const {
  if (index < 0 || index >= FileCount()) return nullptr;
  return files_[static_cast<size_t>(index)].get();
}

tVerDir* tVerDir::SubDir(int index) const {
  return dynamic_cast<tVerDir*>(GetNode(index));
}

tVerFile& tVerDir::NewFile(std::string name) {
  files_.push_back(std::make_unique<tVerFile>(this, std::move(name)));
  tVerFile* file = files_.back().get();
  fileIndex_.Add(file->name_, file);
  return *file;
}

void tVerDir::DeleteFile(const tVerFile* file) {
  const auto it = std::find_if(files_.begin(), files_.end(),
                               [file](const auto& owned) { return owned.get() == file; });
  // A file that is not in this folder is ignored.
  if (it == files_.end()) return;
  fileIndex_.Remove((*it)->name_, it->get(), [this](const std::string& name, const tVerFile* self) {
    for (auto back = files_.rbegin(); back != files_.rend(); ++back)
      if (back->get() != self && (*back)->name_ == name) return back->get();
    return static_cast<tVerFile*>(nullptr);
  });
  // Erasing destroys the entry, so the caller's pointer dangles afterwards.
  files_.erase(it);
}

std::string tVerDir::FolderPath() const {
  const tVerDir* up = ParentDir(*this);
  // Children of the root, such as "/", give their name alone. Below that the path grows: "/" then
  // "home" gives "/home", and then "docs" gives "/home/docs".
  if (!up || !up->Parent()) return GetName();
  return JoinPath(up->FolderPath(), GetName());
}

tVerDir& tVerDir::FindOrCreateDir(std::string_view folder) {
  tVerDir* dir = this;
  std::string_view rest = folder;
  while (!rest.empty()) {
    std::string_view component;
    // A leading "/" is taken only at the start of the walk and becomes the folder "/". The path
    // "/home/docs/" yields the components "/", "home" and "docs", and its trailing slash leaves
    // rest empty. A path without a leading slash starts directly below this folder.
    if (rest.front() == '/' && dir == this) {
      component = rest.substr(0, 1);  // the file-system root is the first folder
      rest.remove_prefix(1);
    } else {
      const size_t slash = rest.find('/');
      component = rest.substr(0, slash);
      rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
      if (component.empty()) continue;  // a doubled "/"
    }
    tVerDir* sub = dir->FindSubDir(component);
    if (!sub) {
      // The new folder enters the index under an empty name, and SetName then renames it there.
      sub = NewChild<tVerDir>(*dir);
      sub->SetName(component);
    }
    dir = sub;
  }
  return *dir;
}

tVerFile& tVerDir::FindOrCreateFile(std::string_view fullName) {
  // For "/home/docs/a.txt" the folder part is "/home/docs/", with its slash kept, and the name is
  // "a.txt". A name with no slash is a file of this folder.
  const size_t slash = fullName.rfind('/');
  tVerDir& dir =
      slash == std::string_view::npos ? *this : FindOrCreateDir(fullName.substr(0, slash + 1));
  const std::string_view name =
      slash == std::string_view::npos ? fullName : fullName.substr(slash + 1);
  // An entry that already exists is returned as it is.
  if (tVerFile* file = dir.FindFile(name)) return *file;
  return dir.NewFile(std::string(name));
}

int tVerDir::ForEachFile(bool deleteEmpty, const tVerFileCallback& callback) {
  // The walk runs backwards, so deleting the current entry does not shift those still to be
  // visited.
  for (int i = FileCount() - 1; i >= 0; --i) {
    tVerFile* file = File(i);
    // A non-zero result returns at once, with no further deletion and no Pack.
    if (const int result = callback(*file); result != 0) return result;
    if (deleteEmpty && file->Count() == 0) DeleteFile(file);
  }
  Pack();
  for (int i = Count() - 1; i >= 0; --i) {
    tVerDir* sub = SubDir(i);
    if (!sub) continue;
    if (const int result = sub->ForEachFile(deleteEmpty, callback); result != 0) return result;
    // Emptiness is checked after the sub-folder's own walk, so a folder emptied by that walk is
    // destroyed as well.
    if (deleteEmpty && sub->Count() == 0 && sub->FileCount() == 0) Destroy(sub);
  }
  Pack();
  return 0;
}

void tVerDir::Clear() {
  // Sub-folders leave dirIndex_ in their own destructors, but file entries do not leave fileIndex_
  // on their own, so that index is cleared here.
  DestroyChildren();
  files_.clear();
  fileIndex_.Clear();
}

void tVerDir::SaveToStream(ACS_TACStream& stream) {
  // The record is: name, file count, the file records, sub-folder count, then each sub-folder's
  // record. LoadFromStream reads it in the same order.
  stream.WriteString(GetName());
  stream.WriteInteger(FileCount());
  for (const auto& file : files_)
    file->SaveToStream(stream);
  Pack();
  stream.WriteInteger(Count());
  for (int i = 0; i < Count(); ++i)
    SubDir(i)->SaveToStream(stream);
}

void tVerDir::LoadFromStream(ACS_TACStream& stream) {
  SetName(stream.ReadString());
  Clear();
  const std::int32_t files = stream.ReadInteger();
  // A negative count means a corrupt stream.
  if (files < 0) throw EReadError();
  for (std::int32_t i = 0; i < files; ++i)
    NewFile(stream.ReadString()).LoadVersionsFromStream(stream);
  const std::int32_t dirs = stream.ReadInteger();
  if (dirs < 0) throw EReadError();
  for (std::int32_t i = 0; i < dirs; ++i)
    NewChild<tVerDir>(*this)->LoadFromStream(stream);
}

}  // namespace qb
