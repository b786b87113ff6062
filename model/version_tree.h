#pragma once
// The version tree: what is stored on the server. Folders and files of the user's disk,
// and for each file the list of its stored versions. The first level below the root is
// the file-system root, a folder named "/"; the folder below it is "home", and so on.
//
// Ownership: a folder owns its sub-folders (as a node) and its file entries; a file entry
// owns its versions. Entries are made and destroyed through their owner.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/generic_node.h"
#include "model/name_index.h"
#include "platform/date_time.h"

namespace qb {

class ACS_TACStream;
class tVerFile;
class tVerDir;

// One stored version of a file.
class tVerVersion {
 public:
  explicit tVerVersion(tVerFile* file) : File(file) {}

  std::int32_t Size = 0;        // size of the source file when it was stored
  std::int32_t StoredSize = 0;  // size of the uploaded payload
  tDateTime FileTime = 0;       // modification time of the source file
  tDateTime BackupTime = 0;     // when the version was stored
  std::int32_t Number = 0;      // payload number on the server; -1 marks it for removal
  std::string Hash;             // MD5 digest of the source file
  bool Missing = false;         // the payload was not found at the last comparison
  std::uint8_t Kind = 0;        // schedule kind of the rule set that stored it

  tVerFile* File;                // not stored
  bool MissingReported = false;  // not stored: reported in this run of the program

  void SaveToStream(ACS_TACStream& stream) const;
  void LoadFromStream(ACS_TACStream& stream);
};

// A file of the user's disk with its stored versions, in list order.
class tVerFile {
 public:
  tVerFile(tVerDir* dir, std::string name) : name_(std::move(name)), dir_(dir) {}

  const std::string& Name() const { return name_; }
  tVerDir* Dir() const { return dir_; }

  int Count() const { return static_cast<int>(versions_.size()); }
  // The version at `index`, or null outside the list.
  tVerVersion* Version(int index) const;
  // Appends a new empty version; `CreateVersion` sets number, kind and hash as well.
  tVerVersion& NewVersion();
  tVerVersion& CreateVersion(std::int32_t number, std::uint8_t kind, std::string hash);
  void DeleteVersion(const tVerVersion* version);
  void DeleteMarkedVersions();  // those with Number -1

  // The folder path of the folder + "/" + name, or the name alone in the root.
  std::string FullName() const;
  // The version with the greatest file time among those of kind `minKind` or higher that
  // are not missing; the first in list order among equal times; null if none.
  tVerVersion* LatestVersion(int minKind) const;
  // Orders the versions by ascending backup time; equal times keep their order.
  void SortByBackupTime();

  void SaveToStream(ACS_TACStream& stream) const;
  void LoadFromStream(ACS_TACStream& stream);

 private:
  friend class tVerDir;
  // The records after the name.
  void LoadVersionsFromStream(ACS_TACStream& stream);

  std::string name_;
  tVerDir* dir_;
  std::vector<std::unique_ptr<tVerVersion>> versions_;
};

// Called for each file entry; a non-zero result ends the walk and is passed back.
using tVerFileCallback = std::function<int(tVerFile& file)>;

// A folder of the user's disk: sub-folders as child nodes, and its file entries.
class tVerDir : public tGenericNode {
 public:
  explicit tVerDir(tGenericNode* parent);
  ~tVerDir() override;

  void SetName(std::string_view value) override;

  int FileCount() const { return static_cast<int>(files_.size()); }
  // The file entry at `index`, or null outside the list.
  tVerFile* File(int index) const;
  tVerFile& NewFile(std::string name);
  void DeleteFile(const tVerFile* file);
  tVerDir* SubDir(int index) const;

  // The path of the folder: a child of the root gives its name, deeper folders the
  // parent's path, "/" unless that ends with one, and the name.
  std::string FolderPath() const;
  // The entry of a full file name such as "/home/anna/brief.doc", made with its folders
  // when missing. Names keep the spelling in which they were first seen.
  tVerFile& FindOrCreateFile(std::string_view fullName);
  // The folder of a path such as "/home/anna/" (the part of a full file name up to and with
  // its last "/"), made when missing: FindOrCreateFile(folder + name) is the file `name`
  // in it.
  tVerDir& FindOrCreateDir(std::string_view folder);
  // The sub-folder of that name (the last one, should there be several), or null.
  tVerDir* FindSubDir(std::string_view name) const { return dirIndex_.Find(name); }
  tVerFile* FindFile(std::string_view name) const { return fileIndex_.Find(name); }

  // Depth first, files and sub-folders from the last to the first. With `deleteEmpty` a
  // file without versions and a folder without files and sub-folders are destroyed as
  // the walk passes them.
  int ForEachFile(bool deleteEmpty, const tVerFileCallback& callback);

  // Discards all files and sub-folders.
  void Clear();

  virtual void SaveToStream(ACS_TACStream& stream);
  virtual void LoadFromStream(ACS_TACStream& stream);

 private:
  friend class tVerFile;
  void RenameSubDir(tVerDir* dir, const std::string& oldName, const std::string& newName);
  void RenameFile(tVerFile* file, const std::string& newName);

  std::vector<std::unique_ptr<tVerFile>> files_;
  tNameIndex<tVerDir> dirIndex_;
  tNameIndex<tVerFile> fileIndex_;
};

// The root of the version tree; named "Orvane Rechenzentrum" always, also after loading.
class tVerRoot : public tVerDir {
 public:
  // A root mirrored as the top-level item of `view` (or unmirrored for none), expanded.
  // The newest root registers itself as the program's version root.
  explicit tVerRoot(tTreeView* view = nullptr);
  ~tVerRoot() override;

  std::int32_t LastNumber = 0;  // the last payload number handed out

  // Loads the tree and sets the root's name again.
  void LoadRoot(ACS_TACStream& stream);
  // Makes this the program's version root again.
  void MakeCurrent();
};

// The program's version root, or null.
tVerRoot* VersionRoot();

}  // namespace qb
