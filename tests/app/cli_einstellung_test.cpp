// "einstellung" of the command-line program reads a setting as the program uses it.

#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

using test::RunProgram;

struct StoredCase {
  const char* dword;  // the stored value of "Dateiversionen"
  // What "einstellung" must print for that stored value, including the newline.
  const char* shown;
};

TEST(CliEinstellungTest, ANumberOutsideItsRangeIsShownAsTheDefaultInUse) {
  // The values are hex dwords: 0, 0xffffffff and 0x15 (21) are shown as the default 5, while 1 and
  // 0x14 (20) are shown unchanged.
  const StoredCase cases[] = {{"00000000", "5\n"},
                              {"ffffffff", "5\n"},
                              {"00000015", "5\n"},
                              {"00000001", "1\n"},
                              {"00000014", "20\n"}};
  for (const StoredCase& c : cases) {
    // Each case gets a fresh tree, so every run reads only its own registry file.
    test::TempTree tree;
    // The file uses the .reg text format and holds one dword value, "Dateiversionen".
    const std::string registry =
        tree.WriteFile("registry.reg", std::string("Windows Registry Editor Version 5.00\n\n"
                                                   "[HKEY_LOCAL_MACHINE\\Software\\Orvane\\KTX]\n"
                                                   "\"Dateiversionen\"=dword:") +
                                           c.dword + "\n");
    const auto result =
        RunProgram(QUILLBANK_CLI_PATH, {"--config", registry, "einstellung", "Dateiversionen"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, c.shown) << c.dword;
  }
}

}  // namespace
}  // namespace qb
