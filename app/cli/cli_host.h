#pragma once
// The host of the command-line program: progress as a one-line bar on a terminal
// (silent otherwise), Ctrl+C as the user's stop request.

#include <chrono>
#include <cstdio>
#include <string>

#include "shell/core/host.h"

namespace qb::cli {

class tCliHost : public tHost {
 public:
  // Progress goes to `out` when it is a terminal.
  explicit tCliHost(std::FILE* out = stderr);
  ~tCliHost() override;
  tCliHost(const tCliHost&) = delete;
  tCliHost& operator=(const tCliHost&) = delete;

  bool ProgressText(const std::string& line1, const std::string& line2) override;
  bool ProgressOne(const std::string& line, double fraction) override;
  bool ProgressTwo(const std::string& line1, const std::string& line2, double fraction) override;
  bool ProgressBoth(const std::string& line1, const std::string& line2, double fraction1,
                    double fraction2) override;
  void ProgressEnd() override;
  void ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) override;
  void SetAbortEnabled(bool flag) override;
  bool AbortRequested() const override;

 private:
  // Draws one status line (at most every 100 ms), a bar when fraction >= 0.
  void Show(const std::string& text, double fraction);
  void ClearLine();

  std::FILE* out_;
  bool terminal_;
  bool shown_ = false;
  double lastFraction_ = -1;
  std::chrono::steady_clock::time_point lastDraw_{};
};

// Installs the Ctrl+C handler that turns an interrupt into a stop request.
void InstallInterruptHandler();

}  // namespace qb::cli
