/*
 * Records every host call as a '|'-joined string of its name and arguments, and answers questions
 * from the scripted queues. The four progress variants go through Progress, which counts them,
 * fires onProgress and raises the shared stop flag at stopAtProgressCall; ShowQuota can raise the
 * same flag at stopAtShowQuota. ProgressEnd clears the flag, and AbortRequested reports it.
 */
#include "support/fake_host.h"

namespace qb::test {

// onProgress sees the call before it is appended, and a RequestStop made inside it already makes
// this call return false.
bool FakeHost::Progress(std::string call) {
  if (onProgress) onProgress(call);
  calls.push_back(std::move(call));
  ++progressCalls;
  // Once reached, the test stays true because progressCalls only grows: with 3, calls 3, 4 and so
  // on all stop, and a progress call after ProgressEnd sets the flag again.
  if (stopAtProgressCall > 0 && progressCalls >= stopAtProgressCall) abort_ = true;
  return !abort_;
}

bool FakeHost::ProgressText(const std::string& line1, const std::string& line2) {
  return Progress("ProgressText|" + line1 + "|" + line2);
}

bool FakeHost::ProgressOne(const std::string& line, double fraction) {
  return Progress("ProgressOne|" + line + "|" + std::to_string(fraction));
}

bool FakeHost::ProgressTwo(const std::string& line1, const std::string& line2, double fraction) {
  return Progress("ProgressTwo|" + line1 + "|" + line2 + "|" + std::to_string(fraction));
}

bool FakeHost::ProgressBoth(const std::string& line1, const std::string& line2, double fraction1,
                            double fraction2) {
  return Progress("ProgressBoth|" + line1 + "|" + line2 + "|" + std::to_string(fraction1) + "|" +
                  std::to_string(fraction2));
}

// Recorded directly, so it is neither counted nor passed to onProgress.
void FakeHost::ProgressEnd() {
  calls.push_back("ProgressEnd");
  abort_ = false;
}

void FakeHost::ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) {
  calls.push_back("ShowQuota|" + std::to_string(fractionUsed) + "|" + std::to_string(bytesUsed) +
                  "|" + std::to_string(bytesTotal));
  // Uses ==, so only that exact call stops; the default 0 never matches because the count is
  // incremented first.
  if (++showQuotaCalls == stopAtShowQuota) abort_ = true;
}

void FakeHost::SetAbortEnabled(bool flag) {
  calls.push_back(std::string("SetAbortEnabled|") + (flag ? "true" : "false"));
  abort_ = flag;
}

int FakeHost::MessageBox(const std::string& caption, const std::string& text, unsigned style) {
  calls.push_back("MessageBox|" + caption + "|" + text + "|" + std::to_string(style));
  if (messageBoxAnswers.empty()) return SafeDefaultAnswer(style);
  const int answer = messageBoxAnswers.front();
  messageBoxAnswers.pop_front();
  return answer;
}

tOnlineAnswer FakeHost::AskForConnect(const std::string& caption, const std::string& text1,
                                      const std::string& text2) {
  calls.push_back("AskForConnect|" + caption + "|" + text1 + "|" + text2);
  // An empty queue gives Cancel, as in AskForOverwrite.
  if (onlineAnswers.empty()) return tOnlineAnswer::Cancel;
  const tOnlineAnswer answer = onlineAnswers.front();
  onlineAnswers.pop_front();
  return answer;
}

tOverwriteAnswer FakeHost::AskForOverwrite(const std::string& caption, const std::string& target) {
  calls.push_back("AskForOverwrite|" + caption + "|" + target);
  if (overwriteAnswers.empty()) return tOverwriteAnswer::Cancel;
  const tOverwriteAnswer answer = overwriteAnswers.front();
  overwriteAnswers.pop_front();
  return answer;
}

void FakeHost::StartBusy(tBusyKind kind) {
  calls.push_back("StartBusy|" + std::to_string(kind));
}
void FakeHost::StepBusy() {
  // Only counted; nothing is appended to `calls`.
  ++busySteps;
}
void FakeHost::FinishBusy() {
  calls.push_back("FinishBusy");
}
void FakeHost::SuspendTreeDrawing() {
  calls.push_back("SuspendTreeDrawing");
}
void FakeHost::ResumeTreeDrawing() {
  calls.push_back("ResumeTreeDrawing");
}
void FakeHost::ProcessMessages() {}
void FakeHost::Refresh() {
  calls.push_back("Refresh");
}

bool FakeHost::RunSetupWizard(bool webDav) {
  calls.push_back(std::string("RunSetupWizard|") + (webDav ? "webdav" : "ftp"));
  return wizard ? wizard(webDav) : false;
}

// rfind at position 0 is a prefix test: "Progress" matches "ProgressText|..." and "ProgressEnd".
std::vector<std::string> FakeHost::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& call : calls)
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  return found;
}

}  // namespace qb::test
