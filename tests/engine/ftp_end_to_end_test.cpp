// The FTP kind's way to its server without the "FTPServer" setting: the server locator
// names the host, and the control connection uses the standard port.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/worker.h"
#include "model/version_tree.h"
#include "shell/core/settings.h"
#include "support/http_servers.h"
#include "support/real_store.h"
#include "support/worker_fixture.h"

namespace qb {
namespace {

class FtpLocatorTest : public test::WorkerFixture {
 protected:
  void TearDown() override {
    WorkerFixture::TearDown();
    store_.reset();
  }
  std::unique_ptr<tQuillbankConnection> MakeConnection() override {
    return store_->MakeConnection(&Host());
  }
  std::unique_ptr<test::RealStore> store_;
};

TEST_F(FtpLocatorTest, TheLocatorNamesTheServerOnTheStandardPort) {
  store_ = test::MakeFtpStore(Tree().MakeFolder("privat"), 21);
  std::string error;
  if (!store_->Start(error)) GTEST_SKIP() << "port 21 is taken on this machine: " << error;
  WriteSetting(kFTPServer, "");
  WriteSetting(kLocatorHost1, test::Apache().locatorValid);
  WriteSetting(kLocatorHost2, test::Apache().locatorValid);

  Tree().WriteFile("home/a.txt", "über den Locator");
  RuleFor(Tree().Path("home") + "/*.*", 2);
  Worker().CollectJobs(true);
  EXPECT_EQ(Roots().versions->FindOrCreateFile(Tree().Path("home/a.txt")).Count(), 1);
  const auto lines = LogLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Verbinde mit FTP-Server 127.0.0.1"),
            lines.end());
}

}  // namespace
}  // namespace qb
