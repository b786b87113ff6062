// What both connection kinds share, through a connection whose one operation runs a given
// number of progress steps.

#include "storage/connection_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_host.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

// Every operation but Upload is a no-op; Upload reports `current` fractions one by one.
class StepConnection : public tConnectionBase {
 public:
  using tConnectionBase::SetNeverBackwards;
  using tConnectionBase::tConnectionBase;

  // The fractions Upload reports, one per Report call; the tests replace them.
  std::vector<float> current = {0.5f, 1.0f};

  bool Connect(const std::string&, bool, bool, bool) override { return true; }
  void Disconnect() override {}
  tConnectionResult Upload(const std::string&, const std::string&,
                           const std::string& displayName) override {
    // The operation's own status lines are "Hochladen" and the display name. The loop returns
    // crAborted as soon as Report answers false, so the remaining fractions are not reported.
    BeginStatus("Hochladen", displayName);
    for (float fraction : current)
      if (!Report(fraction, 100)) return crAborted;
    return crOk;
  }
  tConnectionResult Download(const std::string&, const std::string&, const std::string&) override {
    return crOk;
  }
  tConnectionResult DeleteFile(const std::string&, const std::string&) override { return crOk; }
  tConnectionResult MakeDir(const std::string&, const std::string&) override { return crOk; }
  tConnectionResult RemoveDir(const std::string&, const std::string&) override { return crOk; }
  tConnectionResult ListDir(const std::string&, tListMode, std::vector<std::string>&) override {
    return crOk;
  }
  void GetQuota(tQuota&) override {}
  // The only operation that does not answer crOk.
  tConnectionResult StampFile(const std::string&, tRemoteStamp&) override { return crNotFound; }
  bool IsWebDav() const override { return true; }
};

// Counts what the fake host does not record.
class CountingHost : public test::FakeHost {
 public:
  // Number of ProcessMessages calls made on this host.
  int processed = 0;
  void ProcessMessages() override { ++processed; }
};

// One progress report as the handler saw it.
struct Seen {
  std::string line1, line2;
  float overall, current;
  std::int64_t bytes;
};

class ConnectionBaseTest : public ::testing::Test {
 protected:
  // Records every report; answers `answer`.
  void Record(bool answer = true) {
    // Every report goes into `seen`; the handler answers `answer`, and false asks the operation to
    // stop.
    connection.SetProgressHandler([this, answer](const std::string& line1, const std::string& line2,
                                                 float overall, float current, std::int64_t bytes) {
      seen.push_back({line1, line2, overall, current, bytes});
      return answer;
    });
  }
  // The overall fractions of all reports so far, in order.
  std::vector<float> Overall() const {
    std::vector<float> values;
    for (const Seen& s : seen)
      values.push_back(s.overall);
    return values;
  }

  CountingHost host;
  // `host` is declared first, so it exists when `connection` is built with its address.
  StepConnection connection{&host};
  std::vector<Seen> seen;
};

TEST_F(ConnectionBaseTest, StatusOverrideServesTheNextOperationOnly) {
  Record();
  connection.SetStatusLine1("Index wird gesichert");
  connection.SetStatusLine2("Schritt 3");
  ASSERT_EQ(connection.Upload("/x", "b/index.swf", "index.swf"), crOk);
  ASSERT_EQ(connection.Upload("/y", "b/kt1.swf", "brief.txt"), crOk);
  // Only one line overridden: the other is the operation's own.
  connection.SetStatusLine2("nur Zeile 2");
  ASSERT_EQ(connection.Upload("/z", "b/kt2.swf", "bild.png"), crOk);

  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].line1, "Index wird gesichert");
  EXPECT_EQ(seen[1].line2, "Schritt 3");
  EXPECT_EQ(seen[2].line1, "Hochladen");
  EXPECT_EQ(seen[3].line2, "brief.txt");
  EXPECT_EQ(seen[4].line1, "Hochladen");
  EXPECT_EQ(seen[4].line2, "nur Zeile 2");
  // After the upload, the connection's current second line is still the override it showed.
  EXPECT_EQ(connection.StatusLine2(), "nur Zeile 2");
  // The last report of the third upload carries its final fraction 1.0 and the byte count 100.
  EXPECT_EQ(seen[5].current, 1.0f);
  EXPECT_EQ(seen[5].bytes, 100);
}

struct FractionCase {
  const char* name;
  std::int32_t stepCount;
  std::int32_t stepsDone;
  float current;
  float expected;
};

class OverallFractionTest : public ::testing::TestWithParam<FractionCase> {};

// The expected value is (stepsDone + current) / stepCount, at most 1, and 0 when the count is not
// positive. For example, 4, 2 and 0.5 give 2.5 / 4 = 0.625; 4, 6 and 0.5 would give 1.625, which
// is held at 1.
TEST_P(OverallFractionTest, IsStepsDonePlusCurrentOverTheCount) {
  const FractionCase& c = GetParam();
  // A connection without a host is enough to compute the fraction.
  StepConnection connection(nullptr);
  connection.SetStepCount(c.stepCount);
  connection.SetStepsDone(c.stepsDone);
  EXPECT_FLOAT_EQ(connection.OverallFraction(c.current), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, OverallFractionTest,
                         ::testing::Values(FractionCase{"NoSteps", 0, 3, 0.5f, 0},
                                           FractionCase{"NegativeCount", -1, 0, 1.0f, 0},
                                           FractionCase{"FirstStep", 4, 0, 0.5f, 0.125f},
                                           FractionCase{"LaterStep", 4, 2, 0.5f, 0.625f},
                                           FractionCase{"LastStepDone", 4, 3, 1.0f, 1.0f},
                                           FractionCase{"MoreDoneThanCounted", 4, 6, 0.5f, 1.0f}),
                         [](const auto& test) { return std::string(test.param.name); });

// Trace: (1 + 0.5) / 2 = 0.75. After stepsDone goes back to 0, the values 0.1, 0.45 and 0.5 are
// all reported as 0.75. Setting stepsDone does not reset the largest value; SetStepCount(4) does,
// so 0.2 / 4 = 0.05 follows.
TEST_F(ConnectionBaseTest, NeverBackwardsKeepsTheLargestValueUntilTheCountIsSet) {
  Record();
  connection.SetNeverBackwards(true);
  connection.SetStepCount(2);
  connection.SetStepsDone(1);
  connection.current = {0.5f};
  connection.Upload("/x", "a", "a");  // 0.75
  connection.SetStepsDone(0);         // a retry starts the job over
  connection.current = {0.2f, 0.9f, 1.0f};
  connection.Upload("/x", "a", "a");  // 0.1, 0.45, 0.5: all below 0.75
  connection.SetStepCount(4);         // a new job: from 0 again
  connection.current = {0.2f};
  connection.Upload("/x", "a", "a");
  EXPECT_EQ(Overall(), (std::vector<float>{0.75f, 0.75f, 0.75f, 0.75f, 0.05f}));

  // Without it the value follows the steps back.
  seen.clear();
  // The step count is still 4: stepsDone 2 with current 0 gives 0.5, and stepsDone 0 gives 0.
  connection.SetNeverBackwards(false);
  connection.SetStepsDone(2);
  connection.current = {0.0f};
  connection.Upload("/x", "a", "a");
  connection.SetStepsDone(0);
  connection.Upload("/x", "a", "a");
  EXPECT_EQ(Overall(), (std::vector<float>{0.5f, 0.0f}));
}

TEST_F(ConnectionBaseTest, HandlerThatSaysStopEndsTheOperation) {
  Record(false);
  connection.current = {0.1f, 0.2f, 0.3f};
  EXPECT_EQ(connection.Upload("/x", "a", "a"), crAborted);
  // The handler refused the first report, so the other two fractions are never reported.
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(ConnectionBaseTest, WithoutHandlerTheHostKeepsTheFrontEndAlive) {
  // The host handles its pending work at every report, and the operation runs to its end.
  connection.current = {0.1f, 0.2f, 0.3f};
  EXPECT_EQ(connection.Upload("/x", "a", "a"), crOk);
  // ProcessMessages is called once per report, and the host's own progress output is not used.
  EXPECT_EQ(host.processed, 3);
  EXPECT_EQ(host.progressCalls, 0);

  // Once a handler is set, it alone is asked.
  Record();
  // With a handler set, the three reports go to it alone, and `processed` stays at 3.
  EXPECT_EQ(connection.Upload("/x", "a", "a"), crOk);
  EXPECT_EQ(host.processed, 3);
  EXPECT_EQ(seen.size(), 3u);

  StepConnection hostless(nullptr);
  // With neither host nor handler, the upload still runs to its end.
  EXPECT_EQ(hostless.Upload("/x", "a", "a"), crOk);
}

// The setters and Account() feed the same account that SaveAccount writes through the account
// file. A second connection loads it and reads each field back.
TEST_F(ConnectionBaseTest, AccountGoesThroughTheAccountFile) {
  test::TempTree tree;
  const std::string path = tree.Path("quillbank.ftd");
  connection.SetUserName("anna");
  connection.SetPassword("pässwort");
  connection.SetKeyCheck("0123456789ABCDEF0123456789ABC123");
  connection.SetBackupDir("Laptop");
  connection.Account().host = "https://dav.example.org";
  ASSERT_TRUE(connection.SaveAccount(path));

  StepConnection other(&host);
  ASSERT_TRUE(other.LoadAccount(path));
  EXPECT_EQ(other.GetUserName(), "anna");
  EXPECT_EQ(other.GetPassword(), "pässwort");
  EXPECT_EQ(other.GetKeyCheck(), "0123456789ABCDEF0123456789ABC123");
  EXPECT_EQ(other.GetBackupDir(), "Laptop");
  EXPECT_EQ(other.Account().host, "https://dav.example.org");
  EXPECT_TRUE(host.calls.empty());

  // Failures reach the user through the connection's host.
  EXPECT_FALSE(other.LoadAccount(tree.Path("fehlt.ftd")));
  EXPECT_FALSE(other.SaveAccount(tree.Path("fehlt/quillbank.ftd")));
  ASSERT_EQ(host.CallsStartingWith("MessageBox|Dateifehler|").size(), 2u);
  EXPECT_EQ(other.GetUserName(), "anna");
}

TEST(RemoteSlashesTest, TurnsBackslashesIntoSlashes) {
  // Every backslash becomes a slash, slashes stay as they are, and an empty text stays empty.
  EXPECT_EQ(RemoteSlashes("\\Sicherung\\kt1.swf"), "/Sicherung/kt1.swf");
  EXPECT_EQ(RemoteSlashes("a/b\\c"), "a/b/c");
  EXPECT_EQ(RemoteSlashes(""), "");
}

}  // namespace
}  // namespace qb
