/*
 * Adapts the core's host calls to the main window. Each progress call hands its texts to the panel
 * and then runs Continue. Continue counts the call, reports it to onProgress, steps the animator,
 * pumps events and answers whether to go on. The answer is false once the panel's abort flag is
 * set or the exit callback reports that the program ends, and the number of the first such call is
 * kept. Questions become modal dialogs over parent_, and refresh, tree replacement and the wizard
 * go to optional window callbacks that do nothing, or answer false, while unset.
 */
#include "ui/qt_host.h"

#include "ui/busy_animator.h"
#include "ui/message_box.h"
#include "ui/progress_panel.h"
#include "ui/qt_text.h"
#include "ui/question_dialogs.h"
#include "ui/quota_panel.h"

namespace qb::ui {

TQtHost::TQtHost(TProgressPanel& panel, TRadAnimator& animator)
    : panel_(panel), animator_(animator) {}

// The count rises before the events run, so a stop that arrives while this call pumps is charged
// to this call. If abort is pressed during the third call, FirstStopCall reports 3, and later stop
// answers leave it at 3.
bool TQtHost::Continue(const std::string& line1, double fraction) {
  ++progressCalls_;
  if (onProgress) onProgress(line1, fraction);
  animator_.Step();
  // The pump has to come before the abort check, because a click on the abort button only reaches
  // the panel while pending events run.
  ProcessMessages();
  const bool go = !AbortRequested();
  if (!go && firstStopCall_ == 0) firstStopCall_ = progressCalls_;
  return go;
}

bool TQtHost::ProgressText(const std::string& line1, const std::string& line2) {
  panel_.ProgressText(Q(line1), Q(line2));
  // This call has no fraction of its own, so onProgress receives -1.
  return Continue(line1, -1);
}

bool TQtHost::ProgressOne(const std::string& line, double fraction) {
  panel_.ProgressOne(Q(line), fraction);
  return Continue(line, fraction);
}

bool TQtHost::ProgressTwo(const std::string& line1, const std::string& line2, double fraction) {
  panel_.ProgressTwo(Q(line1), Q(line2), fraction);
  return Continue(line1, fraction);
}

bool TQtHost::ProgressBoth(const std::string& line1, const std::string& line2, double fraction1,
                           double fraction2) {
  panel_.ProgressBoth(Q(line1), Q(line2), fraction1, fraction2);
  // Only the second fraction reaches onProgress.
  return Continue(line1, fraction2);
}

void TQtHost::ProgressEnd() {
  panel_.ProgressEnd();
}

void TQtHost::ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) {
  panel_.QuotaPanel()->ShowQuota(fractionUsed, bytesUsed, bytesTotal);
}

void TQtHost::SetAbortEnabled(bool flag) {
  panel_.SetAbortRequested(flag);
}

bool TQtHost::AbortRequested() const {
  // exitRequested_ may be unset, and then only the panel's flag counts.
  return panel_.AbortRequested() || (exitRequested_ && exitRequested_());
}

int TQtHost::MessageBox(const std::string& caption, const std::string& text, unsigned style) {
  return TMessageBox::Show(parent_, caption, text, style);
}

tOnlineAnswer TQtHost::AskForConnect(const std::string& caption, const std::string& text1,
                                     const std::string& text2) {
  TDlgAskForConnect dialog(Q(caption), Q(text1), Q(text2), parent_);
  // The host's time replaces the dialog's own default; both are 20000 ms unless SetAutoOkTime
  // changed the host's.
  dialog.SetAutoOkTime(autoOkMs_);
  return dialog.Ask();
}

tOverwriteAnswer TQtHost::AskForOverwrite(const std::string& caption, const std::string& target) {
  TDlgAskForOverwrite dialog(Q(caption), Q(target), parent_);
  return dialog.Ask();
}

void TQtHost::StartBusy(tBusyKind kind) {
  animator_.Start(kind);
}

void TQtHost::StepBusy() {
  animator_.Step();
}

void TQtHost::FinishBusy() {
  animator_.Finish();
}

void TQtHost::ProcessMessages() {
  ++pumps_;
  if (onPump) onPump();
  animator_.Pump();
}

void TQtHost::Refresh() {
  if (refresh_) refresh_();
}

void TQtHost::TreesReplaced() {
  if (treesReplaced_) treesReplaced_();
}

bool TQtHost::RunSetupWizard(bool webDav) {
  // Without a wizard callback the set-up counts as not done.
  return wizard_ ? wizard_(webDav) : false;
}

}  // namespace qb::ui
