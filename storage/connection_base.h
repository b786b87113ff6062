#pragma once
// What both connection kinds share: the account data, the status lines with their one-shot
// overrides, the step counts and the overall fraction, the progress handler, and the last
// code and text.

#include <cstdint>
#include <string>

#include "storage/account_file.h"
#include "storage/connection.h"

namespace qb {

class tConnectionBase : public tQuillbankConnection {
 public:
  // `host` receives the account file's messages and, while no progress handler is set,
  // keeps the front end alive during waits (may be null).
  explicit tConnectionBase(tHost* host) : host_(host) {}

  std::int32_t GetLastCode() override { return lastCode_; }
  std::string GetLastText() override { return lastText_; }
  void SetProgressHandler(tProgressHandler handler) override { handler_ = std::move(handler); }
  void SetStatusLine1(const std::string& text) override { override1_ = text; }
  void SetStatusLine2(const std::string& text) override { override2_ = text; }
  std::int32_t GetStepCount() override { return stepCount_; }
  void SetStepCount(std::int32_t count) override {
    stepCount_ = count;
    reportedMaximum_ = 0;
  }
  std::int32_t GetStepsDone() override { return stepsDone_; }
  void SetStepsDone(std::int32_t count) override { stepsDone_ = count; }
  std::string GetUserName() override { return account_.userName; }
  void SetUserName(const std::string& name) override { account_.userName = name; }
  std::string GetPassword() override { return account_.password; }
  void SetPassword(const std::string& password) override { account_.password = password; }
  std::string GetKeyCheck() override { return account_.keyCheck; }
  void SetKeyCheck(const std::string& value) override { account_.keyCheck = value; }
  std::string GetBackupDir() override { return account_.backupFolder; }
  void SetBackupDir(const std::string& name) override { account_.backupFolder = name; }
  bool LoadAccount(const std::string& fileName) override;
  bool SaveAccount(const std::string& fileName) override;

  tAccountData& Account() { return account_; }
  const std::string& StatusLine1() const { return line1_; }
  const std::string& StatusLine2() const { return line2_; }
  tHost* Host() const { return host_; }

  // (steps done + current) / step count, 0 without steps, never above 1. With
  // `neverBackwards` the largest value since the step count was set is reported.
  float OverallFraction(float current);

 protected:
  // Starts an operation: each status line is its override when one is set, else the
  // operation's own text; the overrides are cleared.
  void BeginStatus(const std::string& title, const std::string& detail);
  // Takes the overrides as they are without clearing them (for operations that write their
  // own lines and leave pending overrides to the next one).
  void SetStatusLines(const std::string& line1, const std::string& line2) {
    line1_ = line1;
    line2_ = line2;
  }
  // Reports progress of the current transfer; false when the user asked to stop. Without a
  // handler the front end handles its pending work instead.
  bool Report(float current, std::int64_t bytes);
  void SetLast(std::int32_t code, std::string text) {
    lastCode_ = code;
    lastText_ = std::move(text);
  }
  void SetNeverBackwards(bool on) { neverBackwards_ = on; }

 private:
  tHost* host_;
  tAccountData account_;
  tProgressHandler handler_;
  std::string override1_, override2_;
  std::string line1_, line2_;
  std::int32_t stepCount_ = 0;
  std::int32_t stepsDone_ = 0;
  float reportedMaximum_ = 0;
  bool neverBackwards_ = false;
  std::int32_t lastCode_ = 0;
  std::string lastText_;
};

// Turns every "\" of a remote path into "/".
std::string RemoteSlashes(std::string path);

// The text of a listing the connection refuses to read for its size: "Die Dateiliste des
// Servers ist zu groß (mehr als 64 MB); sie wird nicht gelesen." (a bound that is no whole
// number of megabytes in bytes).
std::string ListingTooLargeText(std::int64_t bound);
// A size bound in a message: "256 MB", "4096 Bytes".
std::string SizeBoundText(std::int64_t bytes);

}  // namespace qb
