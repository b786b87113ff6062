/*
 * Adapts tProgramLife to the tWindowLife interface by forwarding every call unchanged.
 * MakeProgramLife is the factory, so callers see only the interface; the host reference goes
 * straight to tProgramLife.
 */
#include "shell/windows/window_life.h"

#include "engine/program_life.h"

namespace qb::windows {
namespace {

class tProgramWindowLife : public tWindowLife {
 public:
  explicit tProgramWindowLife(tHost& host) : life_(host) {}
  bool Open(std::string& error) override { return life_.Open(error); }
  bool StartUp(bool& mustShow) override { return life_.StartUp(mustShow); }
  bool Close(bool startFailed, std::string* error) override {
    return life_.Close(startFailed, error);
  }
  tWorker& Worker() override { return life_.Worker(); }
  tModelRoots& Roots() override { return life_.Roots(); }

 private:
  // Held by value, so the program life lives and ends with this adapter.
  tProgramLife life_;
};

}  // namespace

std::unique_ptr<tWindowLife> MakeProgramLife(tHost& host) {
  return std::make_unique<tProgramWindowLife>(host);
}

}  // namespace qb::windows
