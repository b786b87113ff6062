// The index "Quillbank.fdx": the counter of object numbers, the quota figures, the version
// tree and the rule sets, as one record stream encrypted as a whole with the account key.

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <unordered_set>

#include <sys/stat.h>

#include "engine/chain_cipher.h"
#include "engine/decrypting_stream.h"
#include "engine/index_file.h"
#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/worker.h"
#include "model/record_stream.h"
#include "model/record_stream_file.h"
#include "model/record_stream_memory.h"
#include "model/tree_mirror.h"
#include "model/version_tree.h"
#include "platform/file_system.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"

namespace qb {
namespace {

// Whether the file at `path` holds exactly `content` (read in pieces; false when it cannot
// be read).
bool FileHoldsExactly(const std::string& path, std::string_view content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  if (static_cast<std::uint64_t>(in.tellg()) != content.size()) return false;
  in.seekg(0);
  std::array<char, 65536> piece;
  std::size_t at = 0;
  while (at < content.size()) {
    const std::size_t want = std::min(piece.size(), content.size() - at);
    if (!in.read(piece.data(), static_cast<std::streamsize>(want))) return false;
    if (content.compare(at, want, std::string_view(piece.data(), want)) != 0) return false;
    at += want;
  }
  return true;
}

// The file's identity as the fingerprint records it; false when it cannot be found.
bool FileIdentity(const std::string& path, tIndexFingerprint& identity) {
  struct stat facts {};
  if (stat(path.c_str(), &facts) != 0) return false;
  identity.device = facts.st_dev;
  identity.inode = facts.st_ino;
  identity.size = facts.st_size;
  identity.modifiedNs =
      static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
  return true;
}

// Whether the file is still the one the fingerprint describes, with the same plain content.
bool StillHolds(const std::string& path, const tIndexFingerprint& fingerprint,
                const std::string& plainDigest) {
  if (fingerprint.plainDigest.empty() || fingerprint.plainDigest != plainDigest) return false;
  tIndexFingerprint now;
  return FileIdentity(path, now) && now.device == fingerprint.device &&
         now.inode == fingerprint.inode && now.size == fingerprint.size &&
         now.modifiedNs == fingerprint.modifiedNs;
}

// Records the file as it is now, holding the plain content with that checksum.
void Remember(const std::string& path, std::string plainDigest, tIndexFingerprint* fingerprint) {
  if (!fingerprint) return;
  if (!FileIdentity(path, *fingerprint)) plainDigest.clear();
  fingerprint->plainDigest = std::move(plainDigest);
}

// The digest of the plain content for the fingerprint: its size and hash (it only tells
// whether this program's own tree serialised to the same bytes again).
std::string PlainDigest(std::string_view text) {
  return std::to_string(text.size()) + ":" + std::to_string(std::hash<std::string_view>{}(text));
}

std::string IndexPath(const std::string& fileName) {
  return fileName == kIndexFileName ? AppFile(kIndexFileName) : fileName;
}

}  // namespace

bool WriteIndexFile(const std::string& path, const std::string& keyCheck, tVerRoot& versions,
                    const tRegelRoot& rules, const tIndexFigures& figures,
                    void (*beforeRename)(const std::string&), std::string* reason,
                    tIndexFingerprint* fingerprint) {
  try {
    ACS_TACMemoryStream plain;
    // About as large as the index last read or written (the cipher keeps the length); only
    // a hint, the stream grows as needed.
    if (fingerprint && fingerprint->size > 0) {
      try {
        plain.Reserve(static_cast<std::size_t>(fingerprint->size + fingerprint->size / 8));
      } catch (const std::exception&) {
      }
    }
    plain.FileType = kIndexFileType;
    plain.Version = kIndexVersion;
    plain.SubVersion = kIndexSubVersion;
    plain.WriteHeader();
    plain.WriteInteger(versions.LastNumber);
    plain.WriteInteger(figures.quotaFreeKb);
    plain.WriteInteger(figures.filesFree);
    plain.WriteInteger(figures.quotaTotalKb);
    plain.WriteInteger(figures.filesTotal);
    versions.SaveToStream(plain);
    rules.SaveToStream(plain);
    const std::string plainDigest = fingerprint ? PlainDigest(plain.Text()) : std::string();
    if (!beforeRename && fingerprint && StillHolds(path, *fingerprint, plainDigest)) return true;

    ACS_TACMemoryStream encrypted;
    plain.Seek(0, tSeekOrigin::Begin);
    EncryptStream(keyCheck, plain, encrypted, plain.Size());
    // An index that holds these very bytes already is left as it is (a check that found
    // nothing to do changes nothing on disk).
    if (!beforeRename && FileHoldsExactly(path, encrypted.Text())) {
      Remember(path, plainDigest, fingerprint);
      return true;
    }
    // A temporary file beside the index replaces it only when complete: a crash or a full
    // disk in the middle leaves the previous index as it was.
    int error = 0;
    if (ReplaceFileAtomically(path, encrypted.Text(), beforeRename, &error)) {
      Remember(path, plainDigest, fingerprint);
      return true;
    }
    if (reason) *reason = ErrorText(error);
    return false;
  } catch (const std::exception& e) {
    if (reason) *reason = e.what();
    return false;
  } catch (...) {
    if (reason) *reason = "unbekannter Fehler";
    return false;
  }
}

tIndexResult ReadIndexFile(const std::string& path, const std::string& keyCheck, tVerRoot& versions,
                           tRegelRoot& rules, tIndexFigures& figures,
                           tIndexFingerprint* fingerprint) {
  tIndexFingerprint before;
  if (fingerprint && !FileIdentity(path, before)) before.size = -2;
  // The records are read while a second thread decrypts the bytes ahead of them.
  std::unique_ptr<tDecryptingMemoryStream> decrypting;
  try {
    ACS_TACFileStream file(path, kFileOpenRead | kFileShareDenyWrite);
    const std::int64_t size = file.Size();
    file.CheckRemaining(size);
    std::vector<std::uint8_t> ciphertext(static_cast<std::size_t>(size));
    file.ReadBuffer(ciphertext);
    decrypting = std::make_unique<tDecryptingMemoryStream>(keyCheck, std::move(ciphertext));
  } catch (const EFCreateError&) {
    return kIndexNotOpened;
  } catch (...) {
    return kIndexInvalid;
  }
  tDecryptingMemoryStream& plain = *decrypting;
  // A file cut short is damaged. A cut inside a cipher block garbles that block's bytes: an
  // index cut at 21 bytes has a garbled sub-version, which must not read as a newer one (the
  // version field lies in a block that stays whole). A file that begins with the magic was
  // an index of this key word; one too short to show it is no index.
  const bool cutShort = plain.Size() < kIndexShortest;
  const std::span<const std::uint8_t> bytes = plain.Plain(sizeof ACS_TACStream::kMagic);
  const bool magic =
      bytes.size() >= sizeof ACS_TACStream::kMagic &&
      std::equal(std::begin(ACS_TACStream::kMagic), std::end(ACS_TACStream::kMagic), bytes.begin());
  try {
    plain.ReadHeader();
  } catch (...) {
    return magic ? kIndexDamaged : kIndexInvalid;
  }
  if (plain.FileType != kIndexFileType) return magic && cutShort ? kIndexDamaged : kIndexInvalid;
  const bool legacy = plain.Version < 3 && plain.SubVersion < 5;
  const bool current = plain.Version == kIndexVersion && plain.SubVersion == kIndexSubVersion;
  if (!legacy && !current)
    return cutShort && plain.Version == kIndexVersion ? kIndexDamaged : kIndexUnsupported;
  try {
    if (legacy) {
      ReadLegacyIndex(plain, versions, rules, figures);
    } else {
      versions.LastNumber = plain.ReadInteger();
      figures.quotaFreeKb = plain.ReadInteger();
      figures.filesFree = plain.ReadInteger();
      figures.quotaTotalKb = plain.ReadInteger();
      figures.filesTotal = plain.ReadInteger();
      versions.LoadRoot(plain);
      rules.LoadFromStream(plain);
    }
  } catch (...) {
    return kIndexDamaged;
  }
  if (fingerprint) {
    // Only a file that stayed the same while it was read is known by its content.
    tIndexFingerprint after;
    const bool same = FileIdentity(path, after) && after.device == before.device &&
                      after.inode == before.inode && after.size == before.size &&
                      after.modifiedNs == before.modifiedNs;
    *fingerprint = tIndexFingerprint{};
    if (same) Remember(path, PlainDigest(plain.PlainText()), fingerprint);
  }
  return kIndexLoaded;
}

bool tWorker::WriteIndex(std::string* reason) {
  // A change the server has not got yet must outlive a program killed after this write:
  // the setting is kept before the index is replaced, not only when the program ends.
  if (IndexFileChanged && !ReadSetting(kIndexFileChanged)) WriteSetting(kIndexFileChanged, true);
  std::string key = connection_->GetKeyCheck();
  const bool written = WriteIndexFile(AppFile(kIndexFileName), key, *roots_.versions, *roots_.rules,
                                      {QuotaFreeKb, FilesFree, QuotaTotalKb, FilesTotal}, nullptr,
                                      reason, &indexFingerprint_);
  OverwriteWithFiller(key);
  return written;
}

tIndexResult tWorker::ReadIndex(const std::string& fileName) {
  // The index is read into fresh roots; only a complete read replaces the program's trees,
  // so a failed read never leaves an empty tree behind (which a reorganisation would take
  // as "delete every stored object").
  tModelRoots fresh;
  fresh.versionView = roots_.versionView;
  fresh.CreateFresh();
  std::string key = connection_->GetKeyCheck();
  tIndexFigures figures;
  const tIndexResult result =
      ReadIndexFile(IndexPath(fileName), key, *fresh.versions, *fresh.rules, figures,
                    IndexPath(fileName) == AppFile(kIndexFileName) ? &indexFingerprint_ : nullptr);
  OverwriteWithFiller(key);
  if (result == kIndexLoaded) {
    roots_.versions = std::move(fresh.versions);
    roots_.rules = std::move(fresh.rules);
    QuotaFreeKb = figures.quotaFreeKb;
    FilesFree = figures.filesFree;
    QuotaTotalKb = figures.quotaTotalKb;
    FilesTotal = figures.filesTotal;
    if (roots_.versions->TreeNode()) roots_.versions->TreeNode()->Expand();
    host_.TreesReplaced();
  } else {
    fresh.versions.reset();
    fresh.rules.reset();
  }
  if (roots_.versions) roots_.versions->MakeCurrent();
  if (roots_.rules) roots_.rules->MakeCurrent();
  return result;
}

tIndexResult tWorker::ReloadIndex() {
  // What was reported missing in this run of the program stays reported: the tree read anew
  // would otherwise report every missing object again at the next comparison.
  std::unordered_set<std::int32_t> reported;
  if (roots_.versions) {
    roots_.versions->ForEachFile(false, [&reported](tVerFile& file) {
      for (int i = 0; i < file.Count(); ++i)
        if (file.Version(i)->MissingReported) reported.insert(file.Version(i)->Number);
      return 0;
    });
  }
  const tIndexResult result = ReadIndex(kIndexFileName);
  if (!reported.empty() && roots_.versions) {
    roots_.versions->ForEachFile(false, [&reported](tVerFile& file) {
      for (int i = 0; i < file.Count(); ++i)
        if (reported.contains(file.Version(i)->Number)) file.Version(i)->MissingReported = true;
      return 0;
    });
  }
  return result;
}

tConnectionResult tWorker::UploadIndex() {
  const std::string temp = PlatformTempFile("~KT");
  tConnectionResult result = crOther;
  std::string error;
  if (temp.empty() || !CopyFileContents(AppFile(kIndexFileName), temp)) {
    error = "Die Indexdatei kann nicht kopiert werden";
  } else {
    if (const std::optional<std::string> md5 = Md5Base64OfFile(temp))
      ReplaceFileAtomically(AppFile(kIndexUploadFileName), *md5);
    result = connection_->Upload(temp, connection_->GetBackupDir() + "\\" + kIndexObjectName,
                                 "Indexdatei hochladen");
    error = connection_->GetLastText();
  }
  if (result == crOk)
    Log("Indexdatei hochladen: ok");
  else
    Log("Indexdatei hochladen: error - " + error);
  // The copy on the server is this installation's from now on. When its stamp cannot be
  // kept, the old one is forgotten too: the next run then takes the server's index as its
  // own instead of calling it another installation's.
  if (result == crOk && !RememberServerIndex(temp)) {
    Log("Indexdatei hochladen: die Kennung der Indexdatei kann nicht gespeichert werden");
    ForgetServerIndex();
  }
  if (!temp.empty()) DeleteFileAt(temp);
  if (result == crOk) {
    DeleteFileAt(AppFile(kIndexUploadFileName));
    IndexFileChanged = false;
    if (ReadSetting(kIndexFileChanged)) WriteSetting(kIndexFileChanged, false);
  }
  return result;
}

tConnectionResult tWorker::DownloadIndex(const std::string& localFile) {
  // Into a temporary file beside the target, renamed only when complete: never a partial
  // local file.
  const std::string temp = localFile + ".download";
  DeleteFileAt(temp);
  const tConnectionResult result =
      connection_->Download(connection_->GetBackupDir() + "/" + kIndexObjectName, temp, "");
  if (result == crOk && std::rename(temp.c_str(), localFile.c_str()) == 0) return crOk;
  DeleteFileAt(temp);
  DeleteFileAt(localFile);
  return result == crOk ? crLocalFileError : result;
}

std::int32_t tWorker::SaveAccountFile() {
  return connection_->SaveAccount(AppFile(kAccountFileName)) ? 1 : 0;
}

}  // namespace qb
