#pragma once
// The host of the command-line program: progress as a one-line bar on a terminal
// (silent otherwise), Ctrl+C as the user's stop request.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/run_meter.h"
#include "shell/core/host.h"

namespace qb {
class tWorker;
}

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

  // Message boxes are printed (caption, then text) to the progress stream; a question is
  // asked on the terminal when one is attached, else it gets the preset answer or the safe
  // default.
  int MessageBox(const std::string& caption, const std::string& text, unsigned style) override;
  tOnlineAnswer AskForConnect(const std::string& caption, const std::string& text1,
                              const std::string& text2) override;
  tOverwriteAnswer AskForOverwrite(const std::string& caption, const std::string& target) override;
  // The window's calls keep their empty bodies; without windows the set-up runs as the
  // command "einrichten".

  // Preset answers of the command's options (nothing: ask or take the safe default).
  void SetOverwriteAnswer(tOverwriteAnswer answer) { overwriteAnswer_ = answer; }
  // The answer to every question box (Yes/No, Retry/Cancel, ...) of the command.
  void SetQuestionAnswer(int answer) { questionAnswer_ = answer; }
  // The answer to the question for an internet connection.
  void SetOnlineAnswer(tOnlineAnswer answer) { onlineAnswer_ = answer; }
  void SetInteractive(bool interactive) { interactive_ = interactive; }

  // The progress line counts files, bytes, rate and time left: of the worker's queue once a
  // run works on its first file (WatchQueue), or of the files a command names (PlanFiles:
  // path as the progress reports name it, and size). Ends with ProgressEnd.
  void WatchQueue(tWorker* worker) { watched_ = worker; }
  void PlanFiles(const std::vector<std::pair<std::string, std::int64_t>>& files);
  // The figures told by the command itself (objects checked, ...).
  tRunMeter& Meter() { return meter_; }

 private:
  // Draws one status line (at most every 100 ms), a bar when fraction >= 0. `path` is the
  // file the report is about and `fileFraction` its part done (for the meter; -2: the same
  // as `fraction`).
  void Show(const std::string& text, double fraction, const std::string& path = {},
            double fileFraction = -2);
  void ClearLine();

  // Reads one answer line from the terminal; empty when there is none.
  std::string AskLine(const std::string& prompt);

  std::FILE* out_;
  bool terminal_;
  bool interactive_;
  std::optional<tOverwriteAnswer> overwriteAnswer_;
  std::optional<int> questionAnswer_;
  std::optional<tOnlineAnswer> onlineAnswer_;
  bool shown_ = false;
  double lastFraction_ = -1;
  std::chrono::steady_clock::time_point lastDraw_{};
  tWorker* watched_ = nullptr;
  tRunMeter meter_;
};

// Text for the terminal: control characters written as "\x1B", "\x0A", ... (see
// EscapeControlCharacters), so that a stored name cannot send the terminal commands or
// begin a line of output of its own. TerminalLines keeps line feeds, for texts made of
// lines such as messages.
std::string TerminalText(std::string_view text);
std::string TerminalLines(std::string_view text);

// Installs the handler that turns Ctrl+C (or SIGTERM) into a stop request.
void InstallInterruptHandler();
// True once an interrupt came: a long-running command is to end.
bool InterruptReceived();
// The exit code of a command that an interrupt stopped: 128 + the signal (130 for Ctrl+C,
// 143 for SIGTERM); 0 when none came.
int InterruptExitCode();

}  // namespace qb::cli
