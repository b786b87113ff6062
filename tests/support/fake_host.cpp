#include "support/fake_host.h"

namespace qb::test {

bool FakeHost::Progress(std::string call) {
  calls.push_back(std::move(call));
  ++progressCalls;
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

void FakeHost::ProgressEnd() {
  calls.push_back("ProgressEnd");
  abort_ = false;
}

void FakeHost::ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) {
  calls.push_back("ShowQuota|" + std::to_string(fractionUsed) + "|" + std::to_string(bytesUsed) +
                  "|" + std::to_string(bytesTotal));
}

void FakeHost::SetAbortEnabled(bool flag) {
  calls.push_back(std::string("SetAbortEnabled|") + (flag ? "true" : "false"));
  abort_ = flag;
}

}  // namespace qb::test
