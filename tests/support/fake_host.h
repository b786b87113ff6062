#pragma once
// A host for tests: records every call and answers from a script.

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

  bool ProgressText(const std::string& line1, const std::string& line2) override;
  bool ProgressOne(const std::string& line, double fraction) override;
  bool ProgressTwo(const std::string& line1, const std::string& line2, double fraction) override;
  bool ProgressBoth(const std::string& line1, const std::string& line2, double fraction1,
                    double fraction2) override;
  void ProgressEnd() override;
  void ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) override;
  void SetAbortEnabled(bool flag) override;
  bool AbortRequested() const override { return abort_; }

  // Every call in order, e.g. "ProgressText|Suche nach Dateien|/tmp/x".
  std::vector<std::string> calls;
  int progressCalls = 0;

 private:
  bool Progress(std::string call);
  bool abort_ = false;
};

}  // namespace qb::test
