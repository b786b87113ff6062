#pragma once
// The worker's view of its host: every call is passed on as it is, and the watch knows
// while one runs. A front end handles its pending events inside those calls (progress
// reports, message boxes, questions), so a command that reaches the worker while one runs
// would enter an operation that is still going on; the worker refuses that.

#include <type_traits>

#include "shell/core/host.h"

namespace qb {

class tHostWatch : public tHost {
 public:
  explicit tHostWatch(tHost& host) : host_(host) {}

  // A call into the host is running (its front end may be handling events).
  bool Inside() const { return depth_ > 0; }

  bool ProgressText(const std::string& line1, const std::string& line2) override {
    return Pass([&] { return host_.ProgressText(line1, line2); });
  }
  bool ProgressOne(const std::string& line, double fraction) override {
    return Pass([&] { return host_.ProgressOne(line, fraction); });
  }
  bool ProgressTwo(const std::string& line1, const std::string& line2, double fraction) override {
    return Pass([&] { return host_.ProgressTwo(line1, line2, fraction); });
  }
  bool ProgressBoth(const std::string& line1, const std::string& line2, double fraction1,
                    double fraction2) override {
    return Pass([&] { return host_.ProgressBoth(line1, line2, fraction1, fraction2); });
  }
  void ProgressEnd() override {
    Pass([&] { host_.ProgressEnd(); });
  }
  void ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) override {
    Pass([&] { host_.ShowQuota(fractionUsed, bytesUsed, bytesTotal); });
  }
  void SetAbortEnabled(bool flag) override { host_.SetAbortEnabled(flag); }
  bool AbortRequested() const override { return host_.AbortRequested(); }
  int MessageBox(const std::string& caption, const std::string& text, unsigned style) override {
    return Pass([&] { return host_.MessageBox(caption, text, style); });
  }
  tOnlineAnswer AskForConnect(const std::string& caption, const std::string& text1,
                              const std::string& text2) override {
    return Pass([&] { return host_.AskForConnect(caption, text1, text2); });
  }
  tOverwriteAnswer AskForOverwrite(const std::string& caption, const std::string& target) override {
    return Pass([&] { return host_.AskForOverwrite(caption, target); });
  }
  void StartBusy(tBusyKind kind) override {
    Pass([&] { host_.StartBusy(kind); });
  }
  void StepBusy() override {
    Pass([&] { host_.StepBusy(); });
  }
  void FinishBusy() override {
    Pass([&] { host_.FinishBusy(); });
  }
  void SuspendTreeDrawing() override { host_.SuspendTreeDrawing(); }
  void ResumeTreeDrawing() override { host_.ResumeTreeDrawing(); }
  void ProcessMessages() override {
    Pass([&] { host_.ProcessMessages(); });
  }
  void Refresh() override {
    Pass([&] { host_.Refresh(); });
  }
  void TreesReplaced() override { host_.TreesReplaced(); }
  bool RunSetupWizard(bool webDav) override {
    return Pass([&] { return host_.RunSetupWizard(webDav); });
  }

 private:
  template <typename Call>
  std::invoke_result_t<Call> Pass(Call&& call) {
    struct tDepth {
      int& depth;
      explicit tDepth(int& d) : depth(d) { ++depth; }
      ~tDepth() { --depth; }
    } inside(depth_);
    return call();
  }

  tHost& host_;
  int depth_ = 0;
};

}  // namespace qb
