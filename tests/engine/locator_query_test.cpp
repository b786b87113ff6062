// The worker's question to the server locator, against the static locator answers of the
// test Apache, a port nobody listens on and a server that never answers.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "shell/core/message_box.h"
#include "shell/core/settings.h"
#include "storage/http_request.h"
#include "support/fixture_http_server.h"
#include "support/http_servers.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

using test::Apache;
using test::FixtureHttpServer;

// The login set in SetUp; kServerUnknown spells out this same value, so the two must change
// together.
constexpr const char* kLoginId = "kroft42";
// The offline question shown to an interactive caller; kInternetQuestion expects it behind the
// caption and before the trailing number that the fake host records.
const std::string kNeedInternet =
    "Orvane Quillbank benötigt eine Verbindung zum Internet.\nBitte stellen Sie jetzt eine "
    "Internetverbindung her. Wollen Sie dies jetzt tun?";

// Each test starts with the login set and the process marked online through QUILLBANK_ONLINE, so
// tests only need to switch to offline.
class LocatorQueryTest : public test::WorkerFixture {
 protected:
  void SetUp() override {
    WorkerFixture::SetUp();
    // Set before any query, since the retry question quotes the login.
    Worker().Connection().SetUserName(kLoginId);
    // The default; tests of the offline branches call SetOnline(false) after SetUp has run.
    SetOnline(true);
  }
  void TearDown() override {
    // Removed before the base teardown so an offline flag set by one test cannot carry into the
    // next test in the same process.
    unsetenv("QUILLBANK_ONLINE");
    WorkerFixture::TearDown();
  }

  // The overwrite argument 1 lets a test replace the value SetUp wrote.
  static void SetOnline(bool online) { setenv("QUILLBANK_ONLINE", online ? "1" : "0", 1); }

  static void SetLocators(const std::string& first, const std::string& second) {
    // A failed ASSERT here returns only from this helper, and the calling test then carries on.
    ASSERT_TRUE(Settings().Write(kLocatorHost1, first));
    ASSERT_TRUE(Settings().Write(kLocatorHost2, second));
  }

  // A host:port where nothing listens.
  static std::string ClosedPort() {
    // The server exists only inside this function, so the returned address names a port that was
    // bound and is closed again once the address is returned.
    FixtureHttpServer gone(
        [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Answer(200, ""); });
    return "127.0.0.1:" + std::to_string(gone.Port());
  }

  // The log lines from the first locator attempt on.
  std::vector<std::string> LocatorLog() const {
    // Starts one line before the first connection line, so the empty line logged ahead of each
    // attempt is kept. If no attempt was logged, the result is empty.
    std::vector<std::string> lines = LogLines();
    const auto first = std::find(lines.begin(), lines.end(), "Verbindungsaufbau zum FTP-Server");
    if (first == lines.end()) return {};
    return std::vector<std::string>(first - 1, lines.end());
  }

  // Message boxes come first and connect dialogs after them. Each table case expects only one
  // kind, so comparing with an ordered list still works.
  std::vector<std::string> Questions() const {
    std::vector<std::string> questions = Host().CallsStartingWith("MessageBox|");
    for (const std::string& call : Host().CallsStartingWith("AskForConnect|"))
      questions.push_back(call);
    return questions;
  }
  // The fake host records every call as a "|"-separated string; tests script its answers through
  // host_ directly.
  const test::FakeHost& Host() const { return host_; }
};

TEST_F(LocatorQueryTest, TheSecondLocatorAnswersWhenTheFirstSendsGarbage) {
  SetLocators(Apache().locatorGarbage, Apache().locatorValid);
  std::string server;
  // Arguments in the order of BothFailCase: interactive, overdue, the server out-parameter, setUp.
  EXPECT_TRUE(Worker().QueryLocator(true, false, server, false));
  EXPECT_EQ(server, "127.0.0.1");
  // The failed first attempt adds the asterisk separator and that answer's status text; the second
  // attempt logs the host and the server it returned.
  EXPECT_EQ(LocatorLog(),
            (std::vector<std::string>{
                "",
                "Verbindungsaufbau zum FTP-Server",
                "*************************",
                "OK",  // the status text of the first answer
                "",
                "Verbindungsaufbau zum FTP-Server",
                "  " + Apache().locatorValid + " liefert AWS:" + Apache().locatorAnswer,
            }));
  EXPECT_TRUE(Questions().empty());
  // The timed progress of both attempts, each with its status text.
  const auto progress = Host().CallsStartingWith("ProgressOne|");
  // rfind(prefix, 0) == 0 is a starts-with test, so the status text matches whatever fraction
  // follows it.
  auto shown = [&progress](const std::string& text) {
    return std::any_of(progress.begin(), progress.end(), [&text](const std::string& call) {
      return call.rfind("ProgressOne|" + text + "|", 0) == 0;
    });
  };
  EXPECT_TRUE(shown("Frage nach FTP-Server 1"));
  EXPECT_TRUE(shown("Frage nach FTP-Server 2"));
  // Abort is switched off once for the whole query, not once per attempt.
  EXPECT_EQ(Host().CallsStartingWith("SetAbortEnabled|false").size(), 1u);
}

// The second locator is a closed port, so success shows that the first valid answer ends the
// query; no separator means no failed attempt was logged.
TEST_F(LocatorQueryTest, TheFirstLocatorsAnswerIsTakenWhenValid) {
  SetLocators(Apache().locatorValid, ClosedPort());
  std::string server;
  EXPECT_TRUE(Worker().QueryLocator(false, false, server, false));
  EXPECT_EQ(server, "127.0.0.1");
  const auto log = LocatorLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "*************************"), 0);
}

struct BothFailCase {
  std::string name;
  bool online;
  bool secondInvalid;  // else garbage
  bool interactive;
  bool overdue;
  bool setUp;
  // Empty when the worker must ask nothing; otherwise two entries, one per round.
  std::vector<std::string> questions;  // the calls, in order
  // Consumed front to back: the first answer asks for another round, the second ends the query.
  std::deque<int> answers;             // of the message boxes: try again, then give up
};

class LocatorBothFailTest : public LocatorQueryTest,
                            public ::testing::WithParamInterface<BothFailCase> {};

TEST_P(LocatorBothFailTest, AsksAsTheSituationNeedsAndRetriesOnRequest) {
  const BothFailCase& c = GetParam();
  SetOnline(c.online);
  // The first locator always sends garbage; secondInvalid only changes what the second one
  // answers.
  SetLocators(Apache().locatorGarbage,
              c.secondInvalid ? Apache().locatorInvalid : Apache().locatorGarbage);
  host_.messageBoxAnswers = c.answers;
  // Drives the overdue connect dialog: Ok means try again, Cancel ends the query.
  host_.onlineAnswers = {tOnlineAnswer::Ok, tOnlineAnswer::Cancel};

  // A sentinel that shows a failed query leaves the out-parameter untouched.
  std::string server = "unverändert";
  EXPECT_FALSE(Worker().QueryLocator(c.interactive, c.overdue, server, c.setUp));
  EXPECT_EQ(server, "unverändert");
  EXPECT_EQ(Questions(), c.questions);
  const auto log = LocatorLog();
  const long rounds = std::count(log.begin(), log.end(), "*************************");
  // One round when nothing is asked. Otherwise the retry answer to the first question starts a
  // second round, for example Retry then Cancel in OnlineAndInvalid gives two separators.
  EXPECT_EQ(rounds, c.questions.empty() ? 1 : 2) << "one more round after the first answer";
  if (c.secondInvalid) {
    // Each round logs the invalid answer once, with its address and status.
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "  " + Apache().locatorInvalid +
                             " liefert AWS: Ungültige Antwort -> 127.0.0.1:2121:400"),
              rounds);
  }
}

const std::string kRetryCaption = "MessageBox|Server-Verbindung aufbauen|";
const std::string kServerUnknown =
    kRetryCaption +
    "Zu Ihrer Login-ID kroft42 konnte der zugehörige FTP-Server nicht ermittelt "
    "werden.\nÜberprüfen Sie Ihre Internet-Verbindung und Ihre Zugangsdaten.  |53";
const std::string kAccountNotReady =
    kRetryCaption +
    "Die Verbindung zum FTP-Server konnte (noch) nicht hergestellt werden. Bitte überprüfen Sie, "
    "ob eine Internetverbindung besteht. Es kann auch sein, daß Ihr FTP-Account noch nicht "
    "entgültig beim Orvane Rechenzentrum eingerichtet wurde. Bitte versuchen Sie es in ein paar "
    "Minuten noch einmal, dann sollte Ihr Account zur Verfügung stehen. |53";
const std::string kInternetQuestion = "MessageBox|Orvane Quillbank|" + kNeedInternet + "|36";
const std::string kOverdueDialog =
    "AskForConnect|Orvane Quillbank|Die Sicherung von Dateien ist überfällig. Damit diese "
    "Sicherung durchgeführt werden kann, benötigt Orvane Quillbank eine "
    "Internetverbindung.|Bitte stellen Sie jetzt eine Internetverbindung her.";

// The table shows that an invalid answer counts as reaching the server even offline: it gets
// kServerUnknown, while garbage offline gets the internet question. The last lambda turns each
// case's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    Table, LocatorBothFailTest,
    ::testing::Values(
        BothFailCase{"OnlineAndInvalid",
                     true,
                     true,
                     true,
                     false,
                     false,
                     {kServerUnknown, kServerUnknown},
                     {kIdRetry, kIdCancel}},
        BothFailCase{"OfflineButAnInvalidAnswer",
                     false,
                     true,
                     true,
                     false,
                     false,
                     {kServerUnknown, kServerUnknown},
                     {kIdRetry, kIdCancel}},
        BothFailCase{"OnlineGarbageOverdue",
                     true,
                     false,
                     false,
                     true,
                     false,
                     {kServerUnknown, kServerUnknown},
                     {kIdRetry, kIdCancel}},
        BothFailCase{"SetUp",
                     true,
                     false,
                     true,
                     false,
                     true,
                     {kAccountNotReady, kAccountNotReady},
                     {kIdRetry, kIdCancel}},
        BothFailCase{"OfflineInteractive",
                     false,
                     false,
                     true,
                     false,
                     false,
                     {kInternetQuestion, kInternetQuestion},
                     {kIdYes, kIdNo}},
        BothFailCase{"OfflineOverdue",
                     false,
                     false,
                     false,
                     true,
                     false,
                     {kOverdueDialog, kOverdueDialog},
                     {}},
        BothFailCase{"NeitherInteractiveNorOverdue", true, false, false, false, false, {}, {}}),
    [](const ::testing::TestParamInfo<BothFailCase>& param) { return param.param.name; });

// Offline, each of the two rounds (Yes, then No) tries only the first, closed locator. That gives
// two connection lines and no separator, because the second locator is never reached.
TEST_F(LocatorQueryTest, NoNetworkAtAllAsksForAConnectionWithoutTheSecondLocator) {
  SetOnline(false);
  SetLocators(ClosedPort(), Apache().locatorValid);
  host_.messageBoxAnswers = {kIdYes, kIdNo};
  std::string server;
  EXPECT_FALSE(Worker().QueryLocator(true, false, server, false));
  EXPECT_EQ(Questions(), (std::vector<std::string>{kInternetQuestion, kInternetQuestion}));
  const auto log = LocatorLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "*************************"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Verbindungsaufbau zum FTP-Server"), 2);
}

TEST_F(LocatorQueryTest, NoNetworkWhileOverdueOffersTheDialogOnce) {
  SetOnline(false);
  SetLocators(ClosedPort(), Apache().locatorValid);
  // NeverAsk is expected to set NoOnlineQuestion, which suppresses the dialog in later queries.
  host_.onlineAnswers = {tOnlineAnswer::NeverAsk};
  std::string server;
  EXPECT_FALSE(Worker().QueryLocator(false, true, server, false));
  EXPECT_TRUE(Worker().NoOnlineQuestion);
  EXPECT_EQ(Questions(), (std::vector<std::string>{kOverdueDialog}));

  // Not asked again while the answer holds; nor at all for a scheduled run that is not due.
  EXPECT_FALSE(Worker().QueryLocator(false, true, server, false));
  EXPECT_FALSE(Worker().QueryLocator(false, false, server, false));
  EXPECT_EQ(Questions().size(), 1u);
}

TEST_F(LocatorQueryTest, AUserStopEndsTheQueryWithoutQuestions) {
  // Stall never answers, so only a stop can end the request before the progress limit.
  FixtureHttpServer silent(
      [](const FixtureHttpServer::Request&) { return FixtureHttpServer::Stall(); });
  const std::string host = "127.0.0.1:" + std::to_string(silent.Port());
  SetLocators(host, host);
  // The fake host reports a stop at its first progress call.
  host_.stopAtProgressCall = 1;
  const auto start = std::chrono::steady_clock::now();
  std::string server;
  EXPECT_FALSE(Worker().QueryLocator(true, true, server, false));
  // Far below the 35-second progress span, so the stop, not a timeout, ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(Questions().empty());
  const auto log = LocatorLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "Der Vorgang wurde abgebrochen."), log.end());
}

TEST_F(LocatorQueryTest, ProgressIsTheTimeAgainst35Seconds) {
  // The internet library must be loaded before a request object is built.
  ASSERT_NE(LoadInternetLibrary(kInternetAgent), kInternetNotLoaded);
  tWinInetHttp request;
  tWorker& worker = Worker();
  worker.StatusText = "Frage nach FTP-Server 2";
  // Kept in 32 bits so that now - elapsed wraps instead of going negative.
  const auto now =
      static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  struct Case {
    std::uint32_t elapsed;
    double fraction;
  };
  // The fraction is elapsed over 35000 ms, capped at 1: 3500 gives 0.1, 17500 gives 0.5, and 70000
  // would give 2.0 but reports 1.0.
  for (const Case& c : {Case{3500, 0.1}, Case{17500, 0.5}, Case{70000, 1.0}}) {
    worker.LocatorStart = now - c.elapsed;
    EXPECT_TRUE(worker.LocatorProgress(request));
    // Only the latest progress call matters; its number follows the status text and the bar.
    const std::string call = Host().CallsStartingWith("ProgressOne|").back();
    const std::string prefix = "ProgressOne|Frage nach FTP-Server 2|";
    ASSERT_EQ(call.rfind(prefix, 0), 0u) << call;
    EXPECT_NEAR(std::stod(call.substr(prefix.size())), c.fraction, 0.01) << c.elapsed;
  }
  host_.stopAtProgressCall = 1;
  // With a stop requested, LocatorProgress returns false, which ends the waiting request.
  EXPECT_FALSE(worker.LocatorProgress(request));
}

}  // namespace
}  // namespace qb
