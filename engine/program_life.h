#pragma once
// The program's life without windows, the same for the command-line program and the
// desktop program: what opening the data folder needs (the lock against a second process,
// the log, the settings keys, the clean-up of temporary files, the model trees and the
// worker with the connection of the configured kind), the worker's start-up, and the end
// (the index-changed flag kept in the settings and the index written). The desktop program
// adds its windows around it: splash, wizard, main window.

#include <memory>
#include <string>

#include "engine/model_roots.h"

namespace qb {

class tHost;
class tWorker;

class tProgramLife {
 public:
  explicit tProgramLife(tHost& host);
  // Frees the worker before the trees; the index is not written here (Close does that).
  ~tProgramLife();
  tProgramLife(const tProgramLife&) = delete;
  tProgramLife& operator=(const tProgramLife&) = delete;

  // Opens the data folder: lock, log, settings keys, clean-up of "~KT*.tmp" and
  // "quillbank*.rtf" in the temporary folder and of unfinished restores, fresh model trees,
  // the worker with the connection of the setting "WebDAV" (or of `webDav` 0/1) and its
  // IndexFileChanged from the settings. False with a German `error` when the data folder
  // cannot be had (another program works with it: `busy` set; the log cannot be written).
  bool Open(std::string& error, int webDav = -1, bool* busy = nullptr);
  // Opens the data folder for a program that only reads what is stored: no lock, no log,
  // no clean-up and nothing created; fresh model trees and the worker with the connection
  // of the configured kind. Writers replace the index atomically, so a reader reads it
  // whole, as it was before or after a write. False with a German `error` when the
  // connection cannot be made.
  bool OpenForReading(std::string& error, int webDav = -1);

  // A program that runs long (the service) holds the data folder only while it works. After
  // Close wrote the index, LetGo releases the lock and remembers how the index, the account
  // file and the settings file look on disk. TakeBack takes the lock again and reads anew
  // what another program changed meanwhile: the account file, the index (read into fresh
  // trees that replace ours only when complete) and the index-changed flag of the settings.
  // False with a German `error` when another program holds the data folder (`busy` set;
  // nothing was read) or a changed file cannot be read (the lock is let go again).
  void LetGo();
  bool TakeBack(std::string& error, bool* busy = nullptr);
  // Whether the index, the account file or the settings file changed on disk since LetGo
  // (asked without the lock); false while the lock is held.
  bool ChangedSinceLetGo() const;
  bool Holding() const;
  // The worker's start-up: account file and index; the host's set-up wizard runs when there
  // is no usable index, and `mustShow` tells that the window must be shown. False when the
  // program cannot start (the user was told why).
  bool StartUp(bool& mustShow);
  // The end: IndexFileChanged kept in the settings and, unless the start failed, the index
  // written. False with a German `error` when the index could not be written.
  bool Close(bool startFailed, std::string* error = nullptr);

  bool Opened() const { return worker_ != nullptr; }
  tWorker& Worker() { return *worker_; }
  tModelRoots& Roots() { return roots_; }

 private:
  // Fresh trees and the worker with the connection of the kind (-1: the setting's).
  bool MakeWorker(std::string& error, int webDav);
  struct tLock;
  struct tStamps;
  tHost& host_;
  std::unique_ptr<tLock> lock_;
  std::unique_ptr<tStamps> letGo_;  // how the files looked at LetGo
  tModelRoots roots_;
  std::unique_ptr<tWorker> worker_;
};

}  // namespace qb
