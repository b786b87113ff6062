#pragma once
// The host: what the engine and the model ask of the front end that runs them (the
// desktop program's main window, the command-line program, or a test's scripted fake).
// The core never shows anything itself; every report and question goes through here.

#include <cstdint>
#include <string>

namespace qb {

class tHost {
 public:
  virtual ~tHost() = default;

  // Progress reports. Each returns true to continue and false when the user asked to stop.
  // A fraction of -0.5 or less leaves its bar as it is.
  virtual bool ProgressText(const std::string& line1, const std::string& line2) = 0;
  virtual bool ProgressOne(const std::string& line, double fraction) = 0;
  virtual bool ProgressTwo(const std::string& line1, const std::string& line2, double fraction) = 0;
  virtual bool ProgressBoth(const std::string& line1, const std::string& line2, double fraction1,
                            double fraction2) = 0;
  // The long operation is over: the progress display ends and the stop request is cleared.
  virtual void ProgressEnd() = 0;

  // The used and total space of the server.
  virtual void ShowQuota(double fractionUsed, std::int64_t bytesUsed, std::int64_t bytesTotal) = 0;

  // Sets the stop request to `flag`; stopping is possible again while it is false.
  virtual void SetAbortEnabled(bool flag) = 0;

  // True when the user asked the running operation to stop.
  virtual bool AbortRequested() const = 0;
};

// A host that shows nothing and never stops: for work without a front end.
class tSilentHost : public tHost {
 public:
  bool ProgressText(const std::string&, const std::string&) override { return !abort_; }
  bool ProgressOne(const std::string&, double) override { return !abort_; }
  bool ProgressTwo(const std::string&, const std::string&, double) override { return !abort_; }
  bool ProgressBoth(const std::string&, const std::string&, double, double) override {
    return !abort_;
  }
  void ProgressEnd() override { abort_ = false; }
  void ShowQuota(double, std::int64_t, std::int64_t) override {}
  void SetAbortEnabled(bool flag) override { abort_ = flag; }
  bool AbortRequested() const override { return abort_; }

 private:
  bool abort_ = false;
};

}  // namespace qb
