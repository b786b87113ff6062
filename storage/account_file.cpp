#include "storage/account_file.h"

#include <cerrno>
#include <string_view>

#include "model/record_stream_file.h"
#include "model/record_stream_memory.h"
#include "platform/file_system.h"
#include "shell/core/host.h"
#include "shell/core/message_box.h"

namespace qb {
namespace {

constexpr std::int32_t kAccountFileType = 31;
constexpr std::int32_t kAccountVersion = 101;
constexpr std::int32_t kAccountSubVersion = 1;
// Files from this version on come from a newer program and are not read.
constexpr std::int32_t kFirstUnknownVersion = 102;

constexpr const char* kCaption = "Dateifehler";

void (*beforeRenameHook)(const std::string&) = nullptr;

void Show(tHost* host, const std::string& text) {
  if (host) host->MessageBox(kCaption, text, kStyleWarning);
}

// The failures of the replacement that mean the file could not be made at all (the folder
// is missing, not writable or not a folder); every other one happened while writing.
bool IsCreateFailure(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EEXIST:
    case EINVAL:
    case EMFILE:
    case ENFILE:
    case ETXTBSY:
      return true;
    default:
      return false;
  }
}

// What a key check can be: 32 upper-case hexadecimal digits (the MD5 of the key word), or
// empty (an account without a key word yet).
bool IsKeyCheckText(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() != 32) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

bool LoadAccountFile(const std::string& fileName, tAccountData& account, tHost* host) {
  const std::string cannotOpen = "Die Konfigurationsdatei  für den Serverzugang " + fileName +
                                 " konnte nicht geöffnet werden.";
  // A folder opens for reading on Linux but is no file that can be read.
  if (IsExistingDirectory(fileName)) {
    Show(host, cannotOpen);
    return false;
  }
  tAccountData read = account;
  try {
    ACS_TACFileStream stream(fileName, kFileOpenRead | kFileShareDenyNone);
    stream.ReadHeader();
    if (stream.FileType != kAccountFileType) {
      Show(host, "Die Datei ist keine FTP-Konfigurationsdatei");
      return false;
    }
    if (stream.Version >= kFirstUnknownVersion || !stream.Scrambled) {
      Show(host,
           "Die Konfigurationsdatei für den Serverzugang trägt die nicht unterstützte "
           "Versionskennung " +
               stream.VersionText() + ".");
      return false;
    }
    read.keyCheck = stream.ReadString();
    read.host = stream.ReadString();
    read.userName = stream.ReadString();
    read.password = stream.ReadString();
    read.rootFolder = stream.ReadString();
    read.passive = (stream.Version > 100 || stream.SubVersion >= 1) ? stream.ReadBoolean() : false;
    if (stream.Version >= 101) read.backupFolder = stream.ReadString();
    // The key check decrypts the index: a damaged one would make a sound index look
    // invalid, so the account file is blamed here.
    if (!IsKeyCheckText(read.keyCheck)) {
      Show(host, "Die Konfigurationsdatei für den Serverzugang " + fileName +
                     " ist beschädigt: ihre Schlüsselprüfung ist keine gültige Prüfsumme.");
      return false;
    }
  } catch (const EFCreateError&) {
    Show(host, cannotOpen);
    return false;
  } catch (const EStreamError&) {
    Show(host, "Während des Lesens der Konfigurationsdatei für den Serverzugang " + fileName +
                   " trat ein Fehler auf.");
    return false;
  }
  account = std::move(read);
  return true;
}

bool SaveAccountFile(const std::string& fileName, const tAccountData& account, tHost* host) {
  const std::string writeFailed =
      "Während des Speicherns der Konfigurationsdatei für den "
      "Serverzugang " +
      fileName + " trat ein Fehler auf.";
  // The records are put together in memory first; the file is then replaced in one step,
  // so neither a failure nor a crash on the way leaves a damaged file behind.
  ACS_TACMemoryStream stream;
  try {
    stream.FileType = kAccountFileType;
    stream.Version = kAccountVersion;
    stream.SubVersion = kAccountSubVersion;
    stream.Scrambled = true;
    stream.WriteHeader();
    stream.WriteString(account.keyCheck);
    stream.WriteString(account.host);
    stream.WriteString(account.userName);
    stream.WriteString(account.password);
    stream.WriteString(account.rootFolder);
    stream.WriteBoolean(account.passive);
    stream.WriteString(account.backupFolder);
  } catch (const EStreamError&) {
    Show(host, writeFailed);
    return false;
  }
  int error = 0;
  if (ReplaceFileAtomically(fileName, stream.Text(), beforeRenameHook, &error)) return true;
  if (IsCreateFailure(error)) {
    Show(host, "Die Konfigurationsdatei für den Serverzugang " + fileName +
                   " konnte nicht erzeugt werden.");
  } else {
    Show(host, writeFailed);
  }
  return false;
}

void SetAccountFileBeforeRenameHook(void (*hook)(const std::string& tempPath)) {
  beforeRenameHook = hook;
}

}  // namespace qb
