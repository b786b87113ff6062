/*
 * Serves a local folder as the remote store for tests. Remote paths are normalised, with ".."
 * rejected, and mapped below root_. Each operation logs its call, checks the mapped path and
 * returns a connection result, together with a code and text passed to SetLast. Uploads and
 * downloads copy through Transfer in kPieceSize pieces into a ".part" file, which is renamed over
 * the target only when complete, and every piece is reported. Public fields script connect
 * answers, failing transfers and quota figures; uploads and downloads use state reached through
 * Shared() and hold its transfers_ lock while they run.
 */
#include "support/folder_connection.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/file_system.h"
#include "shell/core/paths.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;

// ASCII letters only; the four-iterator std::equal also requires equal length, so "SWF" matches
// "swf" but not "swf2".
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// The folder part of a normalised remote path ("" for an entry of the root).
std::string ParentOf(const std::string& remote) {
  // "a/b/c.txt" gives "a/b".
  const auto slash = remote.rfind('/');
  return slash == std::string::npos ? std::string() : remote.substr(0, slash);
}

}  // namespace

FolderConnection::FolderConnection(std::string root, tHost* host)
    : tConnectionBase(host), root_(ExcludeBackslashes(root)) {}

// Splits at '/', drops empty and "." parts and returns nullopt for any ".." instead of resolving
// it: "/a//./b/" gives "a/b", and "/" gives "" for the root.
std::optional<std::string> FolderConnection::Normalise(const std::string& remotePath) const {
  const std::string path = RemoteSlashes(remotePath);
  std::string result;
  std::size_t start = 0;
  // <= lets the text after the last '/' be read as the final part.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") result += (result.empty() ? "" : "/") + part;
    start = end + 1;
  }
  return result;
}

std::string FolderConnection::LocalPath(const std::string& remotePath) const {
  const auto remote = Normalise(remotePath);
  if (!remote) return std::string();
  return remote->empty() ? root_ : root_ + "/" + *remote;
}

std::vector<std::string> FolderConnection::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& call : log)
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  return found;
}

tConnectionResult FolderConnection::Fail(tConnectionResult result, std::int32_t code,
                                         std::string text) {
  SetLast(code, std::move(text));
  return result;
}

tConnectionResult FolderConnection::Succeed() {
  SetLast(0, "");
  return crOk;
}

// The three flags are ignored; connectAnswer alone decides the outcome and `connected`.
bool FolderConnection::Connect(const std::string& address, bool, bool, bool) {
  log.push_back("Connect|" + address);
  ++connects;
  connected = connectAnswer;
  if (connectAnswer)
    Succeed();
  else
    SetLast(0, "Keine Verbindung");
  return connectAnswer;
}

void FolderConnection::Disconnect() {
  log.push_back("Disconnect");
  connected = false;
}

tConnectionResult FolderConnection::Transfer(const std::string& kind, const std::string& remote,
                                             const std::string& from, std::int64_t total,
                                             std::int64_t limit, const std::string& to) {
  // Streamed into "<to>.part", which takes the place of `to` only once all has arrived.
  std::ifstream in(from, std::ios::binary);
  if (!in) return crLocalFileError;
  const std::string part = to + ".part";
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  // An unwritable .part gives crServerError, which Download turns into a local write error.
  if (!out) return crServerError;
  // Every failure closes and deletes the .part file, so `to` is never left half-written.
  auto discard = [&part, &out](tConnectionResult result) {
    out.close();
    std::error_code ignored;
    fs::remove(part, ignored);
    return result;
  };
  std::string piece(kPieceSize, '\0');
  std::int64_t done = 0;
  do {
    // Each piece stops at kPieceSize and at limit: with 4-byte pieces, a limit of 10 reads 4, 4
    // and 2.
    const auto want = static_cast<std::streamsize>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kPieceSize), limit - done));
    in.read(piece.data(), want);
    // A short read means the source holds fewer than limit bytes.
    if (in.gcount() != want) return discard(crLocalFileError);
    out.write(piece.data(), want);
    if (!out) return discard(crServerError);
    done += want;
    // onPiece runs before progress is reported and can abort the transfer mid-way by returning
    // false.
    if (Shared().onPiece && !Shared().onPiece(kind, remote, done, total)) return discard(crAborted);
    // An empty source (total 0) reports 1.0 instead of dividing by zero.
    const float fraction = total > 0 ? static_cast<float>(done) / static_cast<float>(total) : 1.0f;
    if (!Report(fraction, done)) return discard(crAborted);
  } while (done < limit);
  out.close();
  // A failed flush on close also counts as a write failure, and the rename happens only after the
  // close succeeds.
  if (!out || std::rename(part.c_str(), to.c_str()) != 0) return discard(crServerError);
  return crOk;
}

std::unique_ptr<tQuillbankConnection> FolderConnection::Companion() {
  // Null unless offersCompanions; the companion is built with no host, but keeps root_, webDav and
  // the account and points back to this connection.
  if (!offersCompanions) return nullptr;
  auto companion = std::make_unique<FolderConnection>(root_, nullptr);
  companion->origin_ = this;
  companion->webDav = webDav;
  companion->Account() = Account();
  return companion;
}

tConnectionResult FolderConnection::Upload(const std::string& localFile,
                                           const std::string& remotePath,
                                           const std::string& displayName) {
  // Held for the whole upload, so transfers that share this lock run one at a time.
  std::lock_guard lock(Shared().transfers_);
  Shared().log.push_back("Upload|" + remotePath + "|" + displayName);
  // Uploads are numbered from 1 in call order, and UploadFailure::atCall picks a call by this
  // number.
  const int call = ++Shared().uploads;
  const std::vector<UploadFailure>& failures = Shared().uploadFailures;
  BeginStatus("Hochladen", displayName);
  const auto remote = Normalise(remotePath);
  // The root itself cannot be an upload target.
  if (!remote || remote->empty()) return Fail(crServerError, 400, "Bad Request");
  const auto failure = std::find_if(failures.begin(), failures.end(),
                                    [call](const UploadFailure& f) { return f.atCall == call; });
  // A non-partial scripted failure returns before any file is touched.
  if (failure != failures.end() && !failure->partial)
    return Fail(failure->result, failure->code, failure->text);

  const auto local = GetFileInfo(localFile);
  if (!local || !local->regular)
    return Fail(crLocalFileError, 0, "Datei " + localFile + " kann nicht gelesen werden");
  const std::string target = LocalPath(*remote);
  if (!IsExistingDirectory(LocalPath(ParentOf(*remote))))
    return Fail(crServerError, 409, "Conflict");
  if (IsExistingDirectory(target)) return Fail(crServerError, 405, "Method Not Allowed");

  const bool partial = failure != failures.end();
  // A partial failure moves the first half into place (1001 bytes gives 500) and then returns the
  // scripted failure.
  const std::int64_t limit = partial ? local->size / 2 : local->size;
  const tConnectionResult moved =
      Transfer("Upload", *remote, localFile, local->size, limit, target);
  if (moved == crAborted) return Fail(crAborted, 0, "");
  // For an upload, crServerError from Transfer means the target side failed; it is reported as
  // 507.
  if (moved == crServerError) return Fail(crServerError, 507, "Insufficient Storage");
  if (moved != crOk)
    return Fail(crLocalFileError, 0, "Datei " + localFile + " kann nicht gelesen werden");
  if (partial) return Fail(failure->result, failure->code, failure->text);
  return Succeed();
}

tConnectionResult FolderConnection::Download(const std::string& remotePath,
                                             const std::string& localFile,
                                             const std::string& displayName) {
  std::lock_guard lock(Shared().transfers_);
  Shared().log.push_back("Download|" + remotePath + "|" + displayName);
  BeginStatus("Herunterladen", displayName);
  const auto remote = Normalise(remotePath);
  if (!remote) return Fail(crServerError, 400, "Bad Request");
  const std::string source = LocalPath(*remote);
  const auto info = GetFileInfo(source);
  // A name in missingDownloads gives 404 even when the file exists; failingDownloads apply only to
  // files that exist.
  if (Shared().missingDownloads.contains(*remote) || !info || !info->regular)
    return Fail(crNotFound, 404, "Not Found");
  if (Shared().failingDownloads.contains(*remote))
    return Fail(crServerError, 500, "Internal Server Error");

  const tConnectionResult moved =
      Transfer("Download", *remote, source, info->size, info->size, localFile);
  if (moved == crAborted) return Fail(crAborted, 0, "");
  // Directions are reversed here: a failed local .part comes back from Transfer as crServerError
  // and becomes a local-file error, while a failed read becomes a server error.
  if (moved == crServerError)
    return Fail(crLocalFileError, 0, "Datei " + localFile + " kann nicht geschrieben werden");
  if (moved != crOk) return Fail(crServerError, 500, "Internal Server Error");
  return Succeed();
}

tConnectionResult FolderConnection::StampFile(const std::string& remotePath, tRemoteStamp& stamp) {
  log.push_back("StampFile|" + remotePath);
  const auto remote = Normalise(remotePath);
  if (!remote) return Fail(crServerError, 400, "Bad Request");
  struct stat st {};
  if (stat(LocalPath(*remote).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(crNotFound, 404, "Not Found");
  stamp.size = st.st_size;
  // With stampTags, the tag joins the modification seconds and nanoseconds, so 12 s and 5 ns give
  // "12.5"; otherwise the tag stays empty.
  stamp.tag = stampTags
                  ? std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec)
                  : std::string();
  return Succeed();
}

tConnectionResult FolderConnection::DeleteFile(const std::string& remotePath,
                                               const std::string& displayName) {
  log.push_back("DeleteFile|" + remotePath + "|" + displayName);
  BeginStatus("Löschen", displayName);
  const auto remote = Normalise(remotePath);
  if (!remote || remote->empty()) return Fail(crServerError, 400, "Bad Request");
  const std::string target = LocalPath(*remote);
  // A folder is refused with 409 rather than deleted; only files reach DeleteFileAt.
  if (IsExistingDirectory(target)) return Fail(crServerError, 409, "Conflict");
  if (!PathExists(target)) return Fail(crNotFound, 404, "Not Found");
  if (!DeleteFileAt(target)) return Fail(crServerError, 500, "Internal Server Error");
  return Succeed();
}

tConnectionResult FolderConnection::MakeDir(const std::string& remotePath,
                                            const std::string& displayName) {
  log.push_back("MakeDir|" + remotePath + "|" + displayName);
  BeginStatus("Ordner anlegen", displayName);
  const auto remote = Normalise(remotePath);
  if (!remote) return Fail(crServerError, 400, "Bad Request");
  const std::string target = LocalPath(*remote);
  // An existing folder counts as success, so MakeDir can be repeated; an existing file gives 405.
  if (IsExistingDirectory(target)) return Succeed();
  if (PathExists(target)) return Fail(crServerError, 405, "Method Not Allowed");
  if (!IsExistingDirectory(LocalPath(ParentOf(*remote))))
    return Fail(crServerError, 409, "Conflict");
  std::error_code error;
  if (!fs::create_directory(target, error)) return Fail(crServerError, 500, error.message());
  return Succeed();
}

tConnectionResult FolderConnection::RemoveDir(const std::string& remotePath,
                                              const std::string& displayName) {
  log.push_back("RemoveDir|" + remotePath + "|" + displayName);
  BeginStatus("Ordner löschen", displayName);
  const auto remote = Normalise(remotePath);
  // The root cannot be removed; remove_all deletes the folder together with everything it holds.
  if (!remote || remote->empty()) return Fail(crServerError, 400, "Bad Request");
  const std::string target = LocalPath(*remote);
  if (!IsExistingDirectory(target)) return Fail(crNotFound, 404, "Not Found");
  std::error_code error;
  fs::remove_all(target, error);
  if (error) return Fail(crServerError, 500, error.message());
  return Succeed();
}

tConnectionResult FolderConnection::ListDir(const std::string& remoteFolder, tListMode mode,
                                            std::vector<std::string>& output) {
  log.push_back("ListDir|" + remoteFolder + "|" + std::to_string(mode));
  output.clear();
  const auto folder = Normalise(remoteFolder);
  if (!folder) return Fail(crServerError, 400, "Bad Request");
  if (!IsExistingDirectory(LocalPath(*folder))) return Fail(crNotFound, 404, "Not Found");
  // Checked after existence, so an unknown mode on a missing folder still gives 404.
  if (mode > kListObjects) return Fail(crOther, 400, "Bad Request");
  // kListAll puts the folder itself first and then every entry as a joined path; kListFolders
  // gives bare names, and the other modes give joined paths.
  if (mode == kListAll) output.push_back(*folder);
  for (const tDirEntry& entry : ListFolder(LocalPath(*folder))) {
    const bool isFolder = entry.kind == tEntryKind::Directory;
    switch (mode) {
      case kListAll:
        output.push_back(JoinPath(*folder, entry.name));
        break;
      case kListFolders:
        if (isFolder) output.push_back(entry.name);
        break;
      case kListFiles:
        if (!isFolder) output.push_back(JoinPath(*folder, entry.name));
        break;
      case kListObjects:
        // Objects are .swf files other than index.swf, both compared without regard to case.
        if (!isFolder && EqualsIgnoringCase(FileExtension(entry.name), "swf") &&
            !EqualsIgnoringCase(entry.name, "index.swf"))
          output.push_back(JoinPath(*folder, entry.name));
        break;
    }
  }
  return Succeed();
}

void FolderConnection::GetQuota(tQuota& quota) {
  log.push_back("GetQuota");
  // Reset first, so the early returns leave every other field at its default.
  quota = tQuota{};
  if (!quotaError.empty()) {
    quota.error = quotaError;
    return;
  }
  if (quotaUnknown) {
    quota.known = false;
    return;
  }
  std::int64_t bytes = 0;
  std::int32_t files = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    bytes += static_cast<std::int64_t>(it->file_size(error));
    ++files;
  }
  // Rounded up to whole KB, so 1025 bytes give 2; fixedUsedKb and fixedFilesUsed replace the
  // measured values when set.
  quota.usedKb = fixedUsedKb.value_or(static_cast<std::int32_t>((bytes + 1023) / 1024));
  quota.filesUsed = fixedFilesUsed.value_or(files);
  quota.totalKb = totalKb;
  quota.fileLimit = fileLimit;
  quota.trafficUsedKb = trafficUsedKb;
  quota.trafficLimitKb = trafficLimitKb;
}

}  // namespace qb::test
