#pragma once
// The desktop program's host: what the core asks of the front end, answered by the main
// window. Progress goes to the progress panel, each progress call gives the busy animation
// a step and lets pending events run once (so that the abort button works), message boxes
// and questions are Qt dialogs.

#include <QPointer>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/core/host.h"

class QWidget;

namespace qb::ui {

class TProgressPanel;
class TRadAnimator;

class TQtHost : public tHost {
 public:
  // The panel and the animator belong to the window; both must outlive the host's use.
  TQtHost(TProgressPanel& panel, TRadAnimator& animator);

  // The window dialogs are shown over (may be null).
  void SetDialogParent(QWidget* parent) { parent_ = parent; }
  // The program is to end (the tray's "Beenden" was confirmed): every progress call stops.
  void SetExitRequested(std::function<bool()> exitRequested) {
    exitRequested_ = std::move(exitRequested);
  }
  // Called by Refresh (the window redraws its state after a scheduled check).
  void SetRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
  // Called when the core read the index anew: views drop their pointers into the trees.
  void SetTreesReplaced(std::function<void()> treesReplaced) {
    treesReplaced_ = std::move(treesReplaced);
  }
  // The set-up wizard (until it exists: a message that names the command-line set-up).
  void SetSetupWizard(std::function<bool(bool webDav)> wizard) { wizard_ = std::move(wizard); }
  // The time after which the online question answers "OK" by itself (tests shorten it).
  void SetAutoOkTime(int ms) { autoOkMs_ = ms; }
  // Called on every ProcessMessages before the events run (measurements).
  std::function<void()> onPump;
  // Called with every progress call's first line and the fraction of its current item
  // (-1 when it has none) before the events run (measurements).
  std::function<void(const std::string& line1, double fraction)> onProgress;

  // ---- tHost ----
  bool ProgressText(const std::string& line1, const std::string& line2) override;
  bool ProgressOne(const std::string& line, double fraction) override;
  bool ProgressTwo(const std::string& line1, const std::string& line2, double fraction) override;
  bool ProgressBoth(const std::string& line1, const std::string& line2, double fraction1,
                    double fraction2) override;
  void ProgressEnd() override;
  void ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) override;
  void SetAbortEnabled(bool flag) override;
  bool AbortRequested() const override;
  int MessageBox(const std::string& caption, const std::string& text, unsigned style) override;
  tOnlineAnswer AskForConnect(const std::string& caption, const std::string& text1,
                              const std::string& text2) override;
  tOverwriteAnswer AskForOverwrite(const std::string& caption, const std::string& target) override;
  void StartBusy(tBusyKind kind) override;
  void StepBusy() override;
  void FinishBusy() override;
  // Tree drawing is not suspended (the restore views draw lazily).
  void SuspendTreeDrawing() override {}
  void ResumeTreeDrawing() override {}
  void ProcessMessages() override;
  void Refresh() override;
  void TreesReplaced() override;
  bool RunSetupWizard(bool webDav) override;

  // Counts of the calls (measurements and tests).
  int ProgressCalls() const { return progressCalls_; }
  int Pumps() const { return pumps_; }
  // The number (counted from 1) of the first progress call that answered "stop"; 0 while
  // none did.
  int FirstStopCall() const { return firstStopCall_; }
  void ResetCounts() { progressCalls_ = pumps_ = firstStopCall_ = 0; }

 private:
  // The part every progress call shares: a step of the animation, the events, the answer.
  bool Continue(const std::string& line1, double fraction);

  TProgressPanel& panel_;
  TRadAnimator& animator_;
  QPointer<QWidget> parent_;
  std::function<bool()> exitRequested_;
  std::function<void()> refresh_;
  std::function<void()> treesReplaced_;
  std::function<bool(bool)> wizard_;
  int autoOkMs_ = 20000;
  int progressCalls_ = 0;
  int pumps_ = 0;
  int firstStopCall_ = 0;
};

}  // namespace qb::ui
