#pragma once
// The server steps of setting up an installation, without windows: the set-up wizard of
// the desktop program and the command "einrichten" both walk them. Each step shows its own
// messages through the host (with Retry/Cancel where the user may try again) and reports
// whether it succeeded.
//
// A new installation: ConnectAccount, FindBackups (none, or WipeOldBackup for an FTP
// account that had one), SetNewKeyWord, NameBackupSet (WebDAV), FinishNew.
// A recovery after a total loss: ConnectAccount, FindBackups (some), ChooseBackupSet
// (WebDAV), CheckKeyWord, FinishRecovery.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index_file.h"

namespace qb {

class tWorker;

enum class tBackupsFound { None, Some, Error };

class tSetupFlow {
 public:
  explicit tSetupFlow(tWorker& worker);
  ~tSetupFlow();
  tSetupFlow(const tSetupFlow&) = delete;
  tSetupFlow& operator=(const tSetupFlow&) = delete;

  // The account: finds the server (FTP: the "FTPServer" setting or the locator; WebDAV: the
  // "WebDAVBasis" setting), connects, and checks the credentials.
  bool ConnectAccount(const std::string& userName, const std::string& password);

  // Looks for backups of the account. FTP: the index of the backup folder "kroft" is
  // downloaded into a temporary file (none: the folder is made). WebDAV: the backup sets
  // are the folders under "Quillbank" (made when missing).
  tBackupsFound FindBackups();
  // The WebDAV backup sets found (names beginning with "." left out).
  const std::vector<std::string>& BackupSets() const { return sets_; }

  // An FTP account that had a backup and is set up anew: after the user's confirmation the
  // server's index is deleted and every stored object with it.
  bool WipeOldBackup();

  // A new key word: at least 8 characters without the surrounding blanks; its check value
  // goes to the connection.
  bool SetNewKeyWord(const std::string& keyWord);

  // WebDAV: the name of a new backup set (lower-cased; letters a-z, digits, "_"), made as a
  // folder under "Quillbank" and taken as the backup folder.
  bool NameBackupSet(const std::string& name);

  // WebDAV recovery: the backup set to recover; its index is downloaded.
  bool ChooseBackupSet(const std::string& name);

  // Recovery: the former key word opens the downloaded index. The index's result: 0 read
  // (the trees are the program's now), else the user was told what is wrong. A key word
  // that does not fit is named in the message only with repeatKeyWord (the wizard, where
  // the user sees what was typed); the command-line program's messages go to a terminal
  // or a log and say only that it does not fit.
  tIndexResult CheckKeyWord(const std::string& keyWord);

  bool repeatKeyWord = true;

  // The end of a new installation: account file, index, its copy on the server.
  bool FinishNew();
  // The end of a recovery: account file and index.
  bool FinishRecovery();

 private:
  bool AskRetry(const std::string& caption, const std::string& text);
  void TransferError(const char* direction);

  tWorker& worker_;
  std::string temp_;  // the downloaded index
  std::vector<std::string> sets_;
};

// The base folder of the backups on the server: "kroft" (FTP) or "Quillbank" (WebDAV).
std::string BackupBaseFolder(bool webDav);

}  // namespace qb
