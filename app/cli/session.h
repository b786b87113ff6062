#pragma once
// The data directory opened for a command that works on the index or the server: the
// program's life of the core (lock, log, settings keys, clean temporary folder, model trees,
// worker), with the command-line program's messages.

#include <memory>
#include <string>

#include "engine/model_roots.h"
#include "engine/program_life.h"

namespace qb {
class tWorker;
}

namespace qb::cli {

struct tCommandContext;

class tCliSession {
 public:
  explicit tCliSession(tCommandContext& context);
  tCliSession(const tCliSession&) = delete;
  tCliSession& operator=(const tCliSession&) = delete;

  // Opens the data directory (a German message when it cannot be had). `webDav` overrides
  // the kind of the settings.
  bool Open(int webDav = -1);
  // Open for a program that runs long (the service): while another program works with the
  // data directory it waits (saying so once) instead of ending. False when it cannot be
  // opened for another reason, or when the program was stopped while it waited.
  bool OpenWhenFree();
  // Loads the account file and the index of the data directory; German messages when the
  // installation is not set up or cannot be read.
  bool Load();
  // Both, for the commands that work on a set-up installation.
  bool OpenInstalled() { return Open() && Load(); }
  // For the commands that only read what is stored: the account file and the index as they
  // are on disk, without the lock and without creating anything.
  bool OpenToRead();
  // As the program does when it ends: keeps the index-changed flag in the settings and
  // writes the index. False (with a German message) when the index could not be written.
  bool Save();

  tWorker& Worker() { return life_.Worker(); }
  tProgramLife& Life() { return life_; }
  tModelRoots& Roots() { return life_.Roots(); }

 private:
  tCommandContext& context_;
  tProgramLife life_;
};

}  // namespace qb::cli
