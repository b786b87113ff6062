#include "platform/secret_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

namespace qb {
namespace {

TEST(SecretEnvironmentTest, LeavesOutThePasswordAndTheKeyWordOnly) {
  setenv("QUILLBANK_PASSWORT", "geheim", 1);
  setenv("QUILLBANK_SCHLUESSELWORT", "Geheimnis 2026", 1);
  setenv("QUILLBANK_PASSWORT_HINWEIS", "bleibt", 1);
  const std::vector<std::string> entries = EnvironmentWithoutSecrets();
  unsetenv("QUILLBANK_PASSWORT");
  unsetenv("QUILLBANK_SCHLUESSELWORT");
  unsetenv("QUILLBANK_PASSWORT_HINWEIS");
  auto has = [&entries](const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
  };
  EXPECT_FALSE(has("QUILLBANK_PASSWORT=geheim"));
  EXPECT_FALSE(has("QUILLBANK_SCHLUESSELWORT=Geheimnis 2026"));
  EXPECT_TRUE(has("QUILLBANK_PASSWORT_HINWEIS=bleibt"));
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const std::string& e) { return e.rfind("PATH=", 0) == 0; }));
  EXPECT_TRUE(IsSecretEntry("QUILLBANK_PASSWORT="));
  EXPECT_FALSE(IsSecretEntry("QUILLBANK_PASSWORT"));
  EXPECT_FALSE(IsSecretEntry("XQUILLBANK_PASSWORT=a"));
}

}  // namespace
}  // namespace qb
