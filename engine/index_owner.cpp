// Which installation owns a backup set: the one that uploaded the server's "index.swf" last.
// After every upload the installation remembers the index's stamp on the server (its size
// and the ETag or modification time the server gives, else the MD5 of the bytes), and before
// a run stores or deletes anything it compares the server's stamp with the remembered one.
// A second installation on the same set (a computer recovered into it while the first still
// runs) would otherwise reuse the first one's object numbers, overwrite its objects and
// delete them as orphans. The MD5 of an index on its way up is kept until its stamp is
// remembered, so that a program killed in between still knows its own upload.

#include <fstream>
#include <optional>
#include <sstream>

#include "engine/key_chain.h"
#include "engine/worker.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "shell/core/log.h"
#include "shell/core/paths.h"

namespace qb {
namespace {

constexpr std::string_view kMd5Tag = "md5:";
// The most a stamp file may hold; anything longer is not ours.
constexpr std::streamsize kLargestStampFile = 4096;

std::string RemoteIndex(tQuillbankConnection& connection) {
  return connection.GetBackupDir() + "\\" + kIndexObjectName;
}

// "size TAB tag", or nothing when there is no readable stamp file.
std::optional<tRemoteStamp> LoadStamp() {
  std::ifstream in(AppFile(kIndexStampFileName), std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<size_t>(kLargestStampFile), '\0');
  in.read(text.data(), kLargestStampFile);
  text.resize(static_cast<size_t>(in.gcount()));
  const size_t tab = text.find('\t');
  if (tab == std::string::npos) return std::nullopt;
  const auto size = ParseInteger<std::int64_t>(text.substr(0, tab));
  if (!size) return std::nullopt;
  std::string tag = text.substr(tab + 1);
  while (!tag.empty() && (tag.back() == '\n' || tag.back() == '\r'))
    tag.pop_back();
  return tRemoteStamp{*size, tag};
}

bool SaveStamp(const tRemoteStamp& stamp) {
  // A tag with a line break would not read back as it was written.
  if (stamp.tag.find_first_of("\r\n") != std::string::npos) return false;
  return ReplaceFileAtomically(AppFile(kIndexStampFileName),
                               std::to_string(stamp.size) + "\t" + stamp.tag + "\n");
}

}  // namespace

std::optional<std::string> tWorker::ServerIndexMd5() {
  const std::string temp = PlatformTempFile("~KT");
  if (temp.empty()) return std::nullopt;
  std::optional<std::string> md5;
  if (connection_->Download(RemoteIndex(*connection_), temp, "Indexdatei prüfen") == crOk)
    md5 = Md5Base64OfFile(temp);
  DeleteFileAt(temp);
  return md5;
}

bool tWorker::RememberServerIndex(const std::string& localCopy) {
  tRemoteStamp stamp;
  const tConnectionResult result = connection_->StampFile(RemoteIndex(*connection_), stamp);
  if (result == crNotFound) return true;  // nothing there to own yet
  if (result == crOk && !stamp.tag.empty() && SaveStamp(stamp)) return true;
  // Without a tag of the server's (or without an answer) the bytes decide: the MD5 of the
  // copy that went up, or of the server's index.
  const std::optional<std::string> md5 =
      localCopy.empty() ? ServerIndexMd5() : Md5Base64OfFile(localCopy);
  if (!md5) return false;
  if (stamp.size < 0 && !localCopy.empty()) stamp.size = FileSizeOf(localCopy);
  stamp.tag = std::string(kMd5Tag) + *md5;
  return SaveStamp(stamp);
}

void tWorker::ForgetServerIndex() {
  DeleteFileAt(AppFile(kIndexStampFileName));
  DeleteFileAt(AppFile(kIndexUploadFileName));
}

tIndexOwner tWorker::CheckIndexOwner(bool* none) {
  const tIndexOwner owner = CompareIndexStamp(none);
  if (owner != tIndexOwner::Foreign) return owner;
  // This installation's own upload, when the program was killed after it and before its
  // stamp was remembered: the server holds exactly the bytes that went up.
  std::ifstream in(AppFile(kIndexUploadFileName), std::ios::binary);
  std::string sent(64, '\0');
  in.read(sent.data(), static_cast<std::streamsize>(sent.size()));
  sent.resize(static_cast<size_t>(in.gcount()));
  if (sent.empty()) return owner;
  const std::optional<std::string> md5 = ServerIndexMd5();
  if (!md5 || *md5 != sent || !RememberServerIndex("")) return owner;
  Log("Indexdatei: die zuletzt hochgeladene Indexdatei ist die eigene");
  DeleteFileAt(AppFile(kIndexUploadFileName));
  return tIndexOwner::Ours;
}

tIndexOwner tWorker::CompareIndexStamp(bool* none) {
  const std::optional<tRemoteStamp> known = LoadStamp();
  tRemoteStamp server;
  const tConnectionResult result = connection_->StampFile(RemoteIndex(*connection_), server);
  if (none) *none = result == crNotFound;
  if (result == crNotFound) return tIndexOwner::Ours;
  if (result != crOk) return tIndexOwner::Unknown;
  // An installation that has not remembered a stamp yet (a data folder of an older program)
  // takes the server's index as its own.
  if (!known) return RememberServerIndex("") ? tIndexOwner::Ours : tIndexOwner::Unknown;
  if (known->tag.starts_with(kMd5Tag)) {
    if (known->size >= 0 && server.size >= 0 && known->size != server.size)
      return tIndexOwner::Foreign;
    const std::optional<std::string> md5 = ServerIndexMd5();
    if (!md5) return tIndexOwner::Unknown;
    return known->tag.substr(kMd5Tag.size()) == *md5 ? tIndexOwner::Ours : tIndexOwner::Foreign;
  }
  return known->size == server.size && known->tag == server.tag ? tIndexOwner::Ours
                                                                : tIndexOwner::Foreign;
}

}  // namespace qb
