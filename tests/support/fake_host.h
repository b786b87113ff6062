#pragma once
// A host for tests: records every call and answers from a script.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shell/core/host.h"

namespace qb::test {

class FakeHost : public tHost {
 public:
  // The progress calls answer "stop" from the call with this number on (counted from 1;
  // 0 never stops). Stopping also sets the stop request, as the main window does when
  // the user presses the abort button.
  int stopAtProgressCall = 0;
  // Likewise the quota display with this number (counted from 1): the stop then comes
  // right after the quota was fetched, between two steps of a run.
  int stopAtShowQuota = 0;
  // Answers, taken from the front; when a queue is empty the safe default is given.
  std::deque<int> messageBoxAnswers;
  std::deque<tOnlineAnswer> onlineAnswers;
  std::deque<tOverwriteAnswer> overwriteAnswers;
  // What the set-up wizard does; without it the wizard is cancelled.
  std::function<bool(bool webDav)> wizard;
  // Called with every progress call as it is recorded (a test can act at a moment).
  std::function<void(const std::string& call)> onProgress;

  bool ProgressText(const std::string& line1, const std::string& line2) override;
  bool ProgressOne(const std::string& line, double fraction) override;
  bool ProgressTwo(const std::string& line1, const std::string& line2, double fraction) override;
  bool ProgressBoth(const std::string& line1, const std::string& line2, double fraction1,
                    double fraction2) override;
  void ProgressEnd() override;
  void ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) override;
  void SetAbortEnabled(bool flag) override;
  bool AbortRequested() const override { return abort_; }
  // The user presses the abort button now.
  void RequestStop() { abort_ = true; }

  int MessageBox(const std::string& caption, const std::string& text, unsigned style) override;
  tOnlineAnswer AskForConnect(const std::string& caption, const std::string& text1,
                              const std::string& text2) override;
  tOverwriteAnswer AskForOverwrite(const std::string& caption, const std::string& target) override;

  void StartBusy(tBusyKind kind) override;
  void StepBusy() override;
  void FinishBusy() override;
  void SuspendTreeDrawing() override;
  void ResumeTreeDrawing() override;
  void ProcessMessages() override;
  void Refresh() override;
  void TreesReplaced() override { calls.push_back("TreesReplaced"); }
  bool RunSetupWizard(bool webDav) override;

  // Every call in order, e.g. "ProgressText|Suche nach Dateien|/tmp/x",
  // "MessageBox|Dateifehler|<text>|48".
  std::vector<std::string> calls;
  int progressCalls = 0;
  int showQuotaCalls = 0;
  int busySteps = 0;

  // The calls that begin with `prefix`.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;

 private:
  bool Progress(std::string call);
  bool abort_ = false;
};

}  // namespace qb::test
