/*
 * Drives the setup dialogue for a backup account on the worker's connection, reporting each
 * problem through host message boxes. The constructor points the connection at the base folder for
 * its protocol. ConnectAccount logs in, and FindBackups looks for an existing index (FTP) or the
 * backup sets (WebDAV). NameBackupSet and FinishNew set up a new set, while ChooseBackupSet,
 * CheckKeyWord and FinishRecovery take over an existing one, and WipeOldBackup clears a server
 * backup. The downloaded index lives in the temporary file temp_, shared by these methods and
 * deleted by the destructor.
 */
#include "engine/setup_flow.h"

#include <algorithm>

#include "engine/key_chain.h"
#include "engine/model_roots.h"
#include "engine/worker.h"
#include "engine/worker_texts.h"
#include "platform/file_system.h"
#include "platform/name_policy.h"
#include "platform/text.h"
#include "shell/core/host.h"
#include "shell/core/message_box.h"
#include "shell/core/paths.h"
#include "shell/core/settings.h"

namespace qb {
namespace {

constexpr const char* kSetupCaption = "Einrichten des Orvane Quillbank Servers";
constexpr const char* kConnectCaption = "Verbindung aufbauen";

}  // namespace

std::string BackupBaseFolder(bool webDav) {
  return webDav ? "Quillbank" : "kroft";
}

tSetupFlow::tSetupFlow(tWorker& worker) : worker_(worker) {
  // For FTP this folder is used as it stands; for WebDAV it is the parent that NameBackupSet or
  // ChooseBackupSet later narrow to one set.
  worker_.Connection().SetBackupDir(BackupBaseFolder(worker_.Connection().IsWebDav()));
}

tSetupFlow::~tSetupFlow() {
  if (!temp_.empty()) DeleteFileAt(temp_);
}

bool tSetupFlow::AskRetry(const std::string& caption, const std::string& text) {
  return worker_.Host().MessageBox(caption, text, kStyleRetryCancel) == kIdRetry;
}

void tSetupFlow::TransferError(const char* direction) {
  worker_.Host().MessageBox(kConnectCaption,
                            std::string("Beim Übertragen der Daten ") + direction +
                                " Server ist ein Fehler aufgetreten.\n(" +
                                worker_.Connection().GetLastText() +
                                ")\nBitte überprüfen Sie Ihre Netzwerkverbindung. \nOder "
                                "versuchen Sie es zu einem späteren Zeitpunkt noch einmal.",
                            kStyleWarning);
}

bool tSetupFlow::ConnectAccount(const std::string& userName, const std::string& password) {
  tHost& host = worker_.Host();
  tQuillbankConnection& connection = worker_.Connection();
  // Both fields are trimmed before the emptiness checks, so input made only of spaces counts as
  // empty.
  const std::string user(Trim(userName));
  const std::string word(Trim(password));
  if (user.empty()) {
    host.MessageBox(kSetupCaption, "Bitte geben Sie Ihre Zugangskennung ein.", kStyleWarning);
    return false;
  }
  if (word.empty()) {
    host.MessageBox(kSetupCaption, "Bitte geben Sie das Passwort für Ihren Zugang ein.",
                    kStyleWarning);
    return false;
  }
  connection.SetUserName(user);
  connection.SetPassword(word);
  // When offline the user may still go on; any answer other than yes ends here.
  if (!tWorker::IsOnline() &&
      host.MessageBox(kWorkerCaption, kNeedInternetText, kStyleQuestion) != kIdYes)
    return false;

  for (;;) {
    std::string address;
    if (connection.IsWebDav()) {
      address = ReadSetting(kWebDAVBasis);
    } else {
      address = ReadSetting(kFTPServer);
      // Without a stored FTP address the locator is asked, and if that fails, setup stops without
      // a retry prompt.
      if (address.empty() && !worker_.QueryLocator(true, false, address, true)) return false;
    }
    bool connected = connection.Connect(address, true, true, false);
    if (connected && connection.IsWebDav()) {
      std::vector<std::string> folders;
      // For WebDAV a listing follows the connect, and only a refused login counts as failure; a
      // missing folder or another listing error still counts as connected.
      connected =
          connection.ListDir(connection.GetBackupDir(), kListFolders, folders) != crLoginRefused;
    }
    if (connected) return true;
    // Each failure disconnects before asking; Retry starts again from reading the address.
    connection.Disconnect();
    if (!AskRetry(kConnectCaption,
                  "Die Verbindung zum Server konnte nicht hergestellt werden.\nBitte überprüfen "
                  "Sie Ihre Zugangsdaten und Ihre Internet-Verbindung."))
      return false;
  }
}

// For FTP the result is Some when the index downloads into temp_, None when the index or folder is
// missing, and Error otherwise. For WebDAV the sets are the base's subfolders whose names do not
// start with a dot.
tBackupsFound tSetupFlow::FindBackups() {
  tQuillbankConnection& connection = worker_.Connection();
  sets_.clear();
  if (!connection.IsWebDav()) {
    if (temp_.empty()) temp_ = PlatformTempFile("~KT");
    const tConnectionResult result = worker_.DownloadIndex(temp_);
    if (result == crOk) return tBackupsFound::Some;
    if (result == crNotFound || result == crFolderMissing) {
      // None is returned whatever MakeDir answers.
      connection.MakeDir(connection.GetBackupDir(), "");
      return tBackupsFound::None;
    }
    TransferError("vom");
    return tBackupsFound::Error;
  }
  const std::string base = BackupBaseFolder(true);
  std::vector<std::string> folders;
  const std::uint8_t listed = connection.ListDir(base, kListFolders, folders);
  // A missing base folder is created, and then no set exists yet.
  if (listed == crNotFound) {
    if (connection.MakeDir(base, "") != crOk) {
      TransferError("vom");
      return tBackupsFound::Error;
    }
    return tBackupsFound::None;
  }
  if (listed != crOk) {
    TransferError("vom");
    return tBackupsFound::Error;
  }
  for (const std::string& name : folders)
    if (!name.empty() && name.front() != '.') sets_.push_back(name);
  return sets_.empty() ? tBackupsFound::None : tBackupsFound::Some;
}

bool tSetupFlow::WipeOldBackup() {
  tQuillbankConnection& connection = worker_.Connection();
  if (worker_.Host().MessageBox(kSetupCaption,
                                "Falls Sie bereits mit einem anderen Computer unter Ihrer "
                                "Login-ID Dateien zum Orvane Rechenzentrum übertragen haben, "
                                "werden diese nun gelöscht. Wollen Sie dies wirklich?",
                                kStyleQuestionNoDefault) != kIdYes)
    return false;
  // When the index object cannot be deleted, nothing local is touched and false is returned.
  if (connection.DeleteFile(connection.GetBackupDir() + "/" + kIndexObjectName, "") != crOk)
    return false;
  // Against the still empty version tree every stored object is an orphan.
  worker_.Roots().CreateFresh();
  std::string error;
  worker_.Reorganize(false, true, error);
  // Success is judged only by Reorganize leaving the error text empty.
  return error.empty();
}

bool tSetupFlow::SetNewKeyWord(const std::string& keyWord) {
  const std::string word(Trim(keyWord));
  // Length counts decoded UTF-8 characters, not bytes: "äöüäöüäö" is 8 characters though 16 bytes.
  if (DecodeUtf8(word).size() < 8) {
    worker_.Host().MessageBox(kSetupCaption,
                              "Bitte korrigieren Sie die Eingabe Ihres Schlüsselworts. Das "
                              "Schlüsselwort muß mindestens 8 Zeichen enthalten.",
                              kStyleWarning);
    return false;
  }
  worker_.Connection().SetKeyCheck(KeyCheckFromKeyWord(word));
  return true;
}

bool tSetupFlow::NameBackupSet(const std::string& name) {
  tHost& host = worker_.Host();
  tQuillbankConnection& connection = worker_.Connection();
  // After lowering, only a-z, digits and underscores pass, so "Büro 1" is rejected for its umlaut
  // and its space.
  const std::string lower = LowerCase(Trim(name));
  const bool allowed = !lower.empty() && std::all_of(lower.begin(), lower.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (!allowed) {
    host.MessageBox(kSetupCaption, "Die Bezeichnung enthält unzulässige Zeichen.", kStyleWarning);
    return false;
  }
  const std::string base = BackupBaseFolder(true);
  std::vector<std::string> folders;
  // Whatever the listing answers, an empty list passes the duplicate check and MakeDir decides.
  connection.ListDir(base, kListFolders, folders);
  if (std::find(folders.begin(), folders.end(), lower) != folders.end()) {
    host.MessageBox(kSetupCaption,
                    "Ein Backup mit der Bezeichnung \"" + lower +
                        "\" existiert bereits. Bitte wählen Sie einen anderen Namen.",
                    kStyleWarning);
    return false;
  }
  if (connection.MakeDir(base + "/" + lower, "") != crOk) {
    host.MessageBox(kSetupCaption,
                    "Beim Anlegen des Backups ist ein Fehler aufgetreten. Bitte versuchen Sie "
                    "es mit einem anderen Namen.",
                    kStyleWarning);
    return false;
  }
  // The connection moves to the new set's folder only after MakeDir succeeded.
  connection.SetBackupDir(base + "/" + lower);
  return true;
}

bool tSetupFlow::ChooseBackupSet(const std::string& name) {
  if (name.empty()) {
    worker_.Host().MessageBox(kSetupCaption, "Bitte wählen Sie ein Backup aus.", kStyleWarning);
    return false;
  }
  // A name typed in other capitals than the server's folder has is that set, when only one
  // set is spelled so (server folders compare exactly: "satz" is no "SATZ").
  std::string folder = name;
  // Example: with sets "Satz" and "archiv", the name "satz" has no exact match but one case-blind
  // match, so "Satz" is used; with both "Satz" and "SATZ", the name stays as typed.
  if (std::find(sets_.begin(), sets_.end(), name) == sets_.end()) {
    std::vector<std::string> alike;
    for (const std::string& set : sets_)
      if (UpperCase(set) == UpperCase(name)) alike.push_back(set);
    if (alike.size() == 1) folder = alike.front();
  }
  worker_.Connection().SetBackupDir(BackupBaseFolder(true) + "/" + folder);
  if (temp_.empty()) temp_ = PlatformTempFile("~KT");
  // The chosen set's index lands in temp_, where CheckKeyWord reads it.
  if (worker_.DownloadIndex(temp_) == crOk) return true;
  TransferError("vom");
  return false;
}

tIndexResult tSetupFlow::CheckKeyWord(const std::string& keyWord) {
  tHost& host = worker_.Host();
  if (!SetNewKeyWord(keyWord)) return kIndexInvalid;
  const std::string word(Trim(keyWord));
  // ReadIndex runs only after SetNewKeyWord has set the connection's key check from this key word.
  const tIndexResult result = worker_.ReadIndex(temp_);
  // Every result other than kIndexLoaded shows its own message, and the result is returned
  // unchanged; the answer to the download question is not used here.
  switch (result) {
    case kIndexLoaded:
      break;
    case kIndexNotOpened:
      host.MessageBox(kSetupCaption,
                      "Die alte Indexdatei konnte nicht gelesen werden. Überprüfen Sie nochmals "
                      "die Zugangsdaten.",
                      kStyleWarning);
      break;
    case kIndexUnsupported:
      host.MessageBox(kSetupCaption,
                      "Die Sicherungsdateien beim Orvane-Rechenzentrum wurden mit einer neueren "
                      "Version von Orvane Quillbank erstellt. Die von Ihnen momentan benutzte "
                      "Version ist hierzu nicht kompatibel.\nSoll jetzt die neueste Version von "
                      "Orvane Quillbank heruntergeladen werden?",
                      kStyleQuestion);
      break;
    default:
      host.MessageBox(
          kSetupCaption,
          (repeatKeyWord ? "Sie haben \"" + word + "\" als Schlüsselwort angegeben. Dies"
                         : std::string("Das angegebene Schlüsselwort")) +
              " entspricht nicht Ihrem früher vergebenen Schlüsselwort.\nEin Zugriff "
              "auf die Sicherungsdateien kann nur erfolgen, wenn Sie das korrekte "
              "Schlüsselwort eingeben.",
          kStyleWarning);
      break;
  }
  return result;
}

bool tSetupFlow::FinishNew() {
  tQuillbankConnection& connection = worker_.Connection();
  // The account file and local index are written before the upload; any failing step returns false
  // without disconnecting.
  if (!connection.SaveAccount(AppFile(kAccountFileName)) || !worker_.WriteIndex()) return false;
  if (worker_.UploadIndex() != crOk) {
    TransferError("zum");
    return false;
  }
  connection.Disconnect();
  return true;
}

bool tSetupFlow::FinishRecovery() {
  // The recovered backup set is this installation's from now on: the index it recovered is
  // the one its next run expects on the server.
  if (!worker_.RememberServerIndex(temp_)) worker_.ForgetServerIndex();
  worker_.Connection().Disconnect();
  // True only when both the account file and the index are written, after disconnecting.
  return worker_.Connection().SaveAccount(AppFile(kAccountFileName)) && worker_.WriteIndex();
}

}  // namespace qb
