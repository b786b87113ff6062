/*
 * Checks the path helpers against tables of inputs with expected outputs, and against a temporary
 * tree on disk. The helpers covered are size formatting, separator handling for local and server
 * paths, joining and splitting, the program directory, the private temporary folder and its files,
 * deletion by mask, folder creation and file facts. PathsTest points the program directory at the
 * tree before each test. Afterwards it removes whatever folder TempDir names for that directory
 * and clears the program directory. Tests that move the program directory set it back to the tree
 * root, so TearDown cleans the folder tied to the root.
 */
#include "shell/core/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <stdexcept>

#include "platform/file_system.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

// Points the program directory at a temporary tree and removes its temporary folder
// afterwards.
class PathsTest : public ::testing::Test {
 protected:
  // Runs before every test, so ProgramDir, AppFile and TempDir resolve inside the tree for the
  // whole test.
  void SetUp() override { SetProgramDir(tree.Root()); }
  void TearDown() override {
    std::error_code ignored;
    // TempDir is asked while the program directory still points at the tree, so the folder removed
    // is the one belonging to the root; the error_code overload of remove_all keeps a failed
    // cleanup from throwing out of TearDown.
    if (const std::string temp = TempDir(); !temp.empty())
      std::filesystem::remove_all(temp, ignored);
    // An empty program directory makes the next ProgramDir call fall back to the environment, as
    // ProgramDirComesFromTheEnvironmentOnFirstUse shows.
    SetProgramDir("");
  }
  // Root is the program directory during each test; Path builds names below it.
  test::TempTree tree;
};

// ---- FormatSize ----

struct SizeCase {
  // The byte count handed to FormatSize; negative counts are part of the table.
  std::int64_t value;
  // The exact expected text, padding included: plain bytes are right-aligned in six columns, unit
  // values in nine with two decimals after a comma.
  const char* text;
};

class FormatSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FormatSizeTest, UsesTheLargestUnitReached) {
  // Below 1024 the count stays in bytes; otherwise it is divided by 1024 per step up to GB, the
  // last unit, so 1536 gives 1536/1024 = 1,50 KB and 5·2^40 gives 5120,00 GB.
  EXPECT_EQ(FormatSize("Byte", "KB", "MB", "GB", GetParam().value), GetParam().text);
}

// Rows sit on each side of every unit step: one byte below a step rounds up to 1024,00 of the
// smaller unit instead of switching. Negative counts never leave bytes, even at minus one GB, and
// a number wider than the field is printed in full.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatSizeTest,
    ::testing::Values(SizeCase{0, "     0 Byte"}, SizeCase{1023, "  1023 Byte"},
                      SizeCase{1024, "     1,00 KB"}, SizeCase{1536, "     1,50 KB"},
                      SizeCase{1048575, "  1024,00 KB"}, SizeCase{1048576, "     1,00 MB"},
                      SizeCase{1073741823, "  1024,00 MB"}, SizeCase{1073741824, "     1,00 GB"},
                      SizeCase{5LL << 40, "  5120,00 GB"}, SizeCase{-5, "    -5 Byte"},
                      SizeCase{-1073741824, "-1073741824 Byte"}));

// ---- local path names ----

struct PathCase {
  const char* input;
  const char* output;
};

class ExcludeBackslashesTest : public ::testing::TestWithParam<PathCase> {};
// Every trailing '/' is stripped, but a path made only of separators keeps one, so "//" gives "/";
// a relative path loses its trailing separator too, and empty stays empty.
TEST_P(ExcludeBackslashesTest, RemovesTrailingSeparatorsButKeepsTheRoot) {
  EXPECT_EQ(ExcludeBackslashes(GetParam().input), GetParam().output);
}
INSTANTIATE_TEST_SUITE_P(Table, ExcludeBackslashesTest,
                         ::testing::Values(PathCase{"/a/b//", "/a/b"}, PathCase{"/a/b", "/a/b"},
                                           PathCase{"/", "/"}, PathCase{"//", "/"},
                                           PathCase{"", ""}, PathCase{"a/", "a"}));

class IncludeBackslashTest : public ::testing::TestWithParam<PathCase> {};
// The separator is added only when the last character is not one already; the empty string stays
// empty instead of becoming the root.
TEST_P(IncludeBackslashTest, AppendsOneSeparatorWhenMissing) {
  EXPECT_EQ(IncludeBackslash(GetParam().input), GetParam().output);
}
INSTANTIATE_TEST_SUITE_P(Table, IncludeBackslashTest,
                         ::testing::Values(PathCase{"/a/b", "/a/b/"}, PathCase{"/a/b/", "/a/b/"},
                                           PathCase{"/", "/"}, PathCase{"", ""}));

class FileExtensionTest : public ::testing::TestWithParam<PathCase> {};
// Only the last path component is searched, so a dot in a folder name ("/x.y/z") yields nothing; a
// trailing dot gives an empty extension, and for archive.tar.gz only the text after the final dot
// counts.
TEST_P(FileExtensionTest, IsTheTextAfterTheLastDotOfTheName) {
  EXPECT_EQ(FileExtension(GetParam().input), GetParam().output);
}
INSTANTIATE_TEST_SUITE_P(Table, FileExtensionTest,
                         ::testing::Values(PathCase{"a.txt", "txt"},
                                           PathCase{"/x.y/archive.tar.gz", "gz"},
                                           PathCase{"/x.y/z", ""}, PathCase{"a.", ""},
                                           PathCase{"noext", ""}, PathCase{"", ""}));

// ---- server paths ----

TEST(ServerPathTest, SlashHelpersChangeOneSeparatorOnly) {
  // The server-side helpers differ from the local ones on empty input: IncludeSlash and
  // IncludeLeadingSlash turn "" into "/", while IncludeBackslash leaves it empty.
  EXPECT_EQ(IncludeSlash("a/b"), "a/b/");
  EXPECT_EQ(IncludeSlash("a/b/"), "a/b/");
  EXPECT_EQ(IncludeSlash(""), "/");
  EXPECT_EQ(IncludeLeadingSlash("a/b"), "/a/b");
  EXPECT_EQ(IncludeLeadingSlash("/a/b"), "/a/b");
  EXPECT_EQ(IncludeLeadingSlash(""), "/");
  // ExcludeSlash and ExcludeLeadingSlash remove exactly one separator, so a doubled one leaves one
  // behind; ExcludeBackslashes removes them all.
  EXPECT_EQ(ExcludeSlash("a/b//"), "a/b/");
  EXPECT_EQ(ExcludeSlash("a/b"), "a/b");
  EXPECT_EQ(ExcludeSlash(""), "");
  EXPECT_EQ(ExcludeLeadingSlash("//a"), "/a");
  EXPECT_EQ(ExcludeLeadingSlash("a"), "a");
  EXPECT_EQ(ExcludeLeadingSlash(""), "");
}

class LastPathPartTest : public ::testing::TestWithParam<PathCase> {};
// One trailing '/' is ignored before taking the text after the last remaining one: "a/b/" gives
// "b", but "a//" leaves "a/" and so gives "", and "/" gives "".
TEST_P(LastPathPartTest, IsTheTextAfterTheLastSeparator) {
  EXPECT_EQ(LastPathPart(GetParam().input), GetParam().output);
}
INSTANTIATE_TEST_SUITE_P(Table, LastPathPartTest,
                         ::testing::Values(PathCase{"a/b/", "b"}, PathCase{"/a/b", "b"},
                                           PathCase{"b", "b"}, PathCase{"", ""}, PathCase{"/", ""},
                                           PathCase{"a//", ""}));

// ---- JoinPath and SplitPath ----

struct JoinCase {
  // The folder as SplitPath returns it, without a trailing separator except for the root itself.
  const char* folder;
  const char* name;
  const char* path;
};

class JoinSplitTest : public ::testing::TestWithParam<JoinCase> {};

// Each row must hold in both directions, so only folders without a trailing '/' (other than the
// root) can appear in this table.
TEST_P(JoinSplitTest, JoinAndSplitAreInverse) {
  const JoinCase& c = GetParam();
  EXPECT_EQ(JoinPath(c.folder, c.name), c.path);
  const tPathParts parts = SplitPath(c.path);
  EXPECT_EQ(parts.folder, c.folder);
  EXPECT_EQ(parts.name, c.name);
}

// The root is not doubled when joined, and an empty folder joins to the bare name, which SplitPath
// then gives back with an empty folder.
INSTANTIATE_TEST_SUITE_P(Table, JoinSplitTest,
                         ::testing::Values(JoinCase{"/", "x.txt", "/x.txt"},
                                           JoinCase{"/home/anna", "x.txt", "/home/anna/x.txt"},
                                           JoinCase{"", "x", "x"}, JoinCase{"a/b", "c", "a/b/c"}));

TEST(JoinPathTest, NeverDoublesTheSeparator) {
  // A trailing '/' on the folder and a leading '/' on the name merge into one separator; these
  // inputs cannot round-trip, so they live outside the table.
  EXPECT_EQ(JoinPath("/home/anna/", "x.txt"), "/home/anna/x.txt");
  EXPECT_EQ(JoinPath("/home/anna/", "/x.txt"), "/home/anna/x.txt");
  // A path ending in '/' splits into the folder without that separator and an empty name.
  EXPECT_EQ(SplitPath("/a/b/").folder, "/a/b");
  EXPECT_EQ(SplitPath("/a/b/").name, "");
}

// ---- the program directory ----

TEST_F(PathsTest, AppFilesLieInTheProgramDirectory) {
  // Setting the program directory creates it: the Data folder does not exist in the tree before
  // this call.
  SetProgramDir(tree.Path("Data"));
  EXPECT_TRUE(DirExists(tree.Path("Data")));
  // ProgramDir comes back with a trailing '/', so AppFile simply appends the name to it.
  EXPECT_EQ(ProgramDir(), tree.Path("Data/"));
  EXPECT_EQ(AppFile("Index.DAT"), tree.Path("Data/Index.DAT"));
  // Only the name is lower-cased; the folder keeps its capitals.
  EXPECT_EQ(AppFileLower("Index.DAT"), tree.Path("Data/index.dat"));
  // Lower-casing covers non-ASCII letters too: the UTF-8 'Ä' becomes 'ä'.
  EXPECT_EQ(AppFileLower("ÄNDERUNG.TXT"), tree.Path("Data/änderung.txt"));
}

TEST_F(PathsTest, ProgramDirComesFromTheEnvironmentOnFirstUse) {
  // The previous value is saved first, so the test can leave the environment as it found it.
  const char* previous = std::getenv("QUILLBANK_HOME");
  const std::string saved = previous ? previous : "";
  setenv("QUILLBANK_HOME", tree.Path("home/quillbank").c_str(), 1);
  // Clearing the program directory makes the next ProgramDir call read QUILLBANK_HOME.
  SetProgramDir("");
  const std::string dir = ProgramDir();
  // The variable is restored right after the single ProgramDir call, before any expectation is
  // checked.
  if (previous)
    setenv("QUILLBANK_HOME", saved.c_str(), 1);
  else
    unsetenv("QUILLBANK_HOME");
  EXPECT_EQ(dir, tree.Path("home/quillbank/"));
  // The folder named by the variable is created, along with its missing parent.
  EXPECT_TRUE(DirExists(tree.Path("home/quillbank")));
  // Set back to the tree, so TearDown removes the temporary folder belonging to the root rather
  // than to the environment's directory.
  SetProgramDir(tree.Root());
}

// ---- temporary folder and files ----

TEST_F(PathsTest, TempDirIsPrivateAndBelongsToOneProgramDirectory) {
  std::string base = "/tmp";
  // TMPDIR is used only when it is an absolute path; when it is unset or relative, /tmp is
  // expected.
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') base = tmp;
  // One shared parent per effective user id, for example /tmp/quillbank-0/ for root; each program
  // directory gets its own folder below it.
  const std::string expectedParent =
      ExcludeBackslashes(base) + "/quillbank-" + std::to_string(geteuid()) + "/";

  const std::string first = TempDir();
  ASSERT_FALSE(first.empty());
  // rfind at position 0 checks that the path starts with the expected parent.
  EXPECT_EQ(first.rfind(expectedParent, 0), 0u) << first;
  EXPECT_NE(first.back(), '/');
  struct stat st {};
  // lstat rather than stat, so a symbolic link in its place would not pass as a directory.
  ASSERT_EQ(lstat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // Only the owner may read, write or enter the folder.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A second call for the same program directory gives the same folder.
  EXPECT_EQ(TempDir(), first);

  SetProgramDir(tree.Path("other"));
  const std::string second = TempDir();
  // Another program directory maps to another folder under the same parent; it is removed here
  // because TearDown only cleans the folder of the tree root.
  std::filesystem::remove_all(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second.rfind(expectedParent, 0), 0u) << second;
  SetProgramDir(tree.Root());
  // Returning to the root gives the first folder again, so the mapping follows the directory, not
  // the order of calls.
  EXPECT_EQ(TempDir(), first);
}

TEST_F(PathsTest, PlatformTempFileIsANewEmptyFileInTempDir) {
  // The call creates the file, not just a name: its size is 0 straight away.
  const std::string file = PlatformTempFile("~KT");
  ASSERT_FALSE(file.empty());
  const tPathParts parts = SplitPath(file);
  EXPECT_EQ(parts.folder, TempDir());
  // The name is the prefix, six more characters and .tmp.
  EXPECT_TRUE(std::regex_match(parts.name, std::regex(R"(~KT.{6}\.tmp)"))) << parts.name;
  EXPECT_EQ(FileSizeOf(file), 0);
  // A second call with the same prefix gives a different file.
  EXPECT_NE(PlatformTempFile("~KT"), file);
}

TEST_F(PathsTest, UniqueTempNameIsFreeAndShapedAsAskedFor) {
  // Unlike PlatformTempFile, '~' is put before the prefix, the number is four uppercase hex digits
  // and the extension is passed without its dot.
  const std::regex shape(R"(~KT[0-9A-F]{4}\.dat)");
  // The numbers start at random: among this many names some start on a taken one, which
  // must be passed over.
  std::set<std::string> given;
  // Each name is taken by creating the file, so later calls must step past names already on disk;
  // 512 draws from 65536 possible numbers make collisions likely enough to exercise that.
  for (int i = 0; i < 512; ++i) {
    const std::string name = UniqueTempName("KT", "dat");
    const tPathParts parts = SplitPath(name);
    ASSERT_EQ(parts.folder, TempDir());
    ASSERT_TRUE(std::regex_match(parts.name, shape)) << parts.name;
    // Only a name is returned; nothing is created at that path.
    ASSERT_FALSE(PathExists(name)) << name;
    ASSERT_TRUE(given.insert(name).second);
    // O_EXCL fails when the name exists, so a successful open also proves the name was free at
    // that moment.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
}

// ---- deleting by mask ----

TEST_F(PathsTest, DeleteByMaskWithoutMatchesSucceeds) {
  tree.WriteFile("keep.txt");
  std::vector<std::string> errors;
  // The mask is a full path with a wildcard in the name; no match is not an error, so the call
  // returns true and reports nothing.
  EXPECT_TRUE(DeleteByMask(tree.Path("*.tmp"), &errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(PathExists(tree.Path("keep.txt")));
}

TEST_F(PathsTest, DeleteByMaskDeletesMatchingFilesOnly) {
  const std::string lower = tree.WriteFile("a.tmp");
  const std::string mixed = tree.WriteFile("B.Tmp");
  const std::string other = tree.WriteFile("c.txt");
  const std::string folder = tree.MakeFolder("d.tmp");
  const std::string below = tree.WriteFile("sub/e.tmp");
  std::vector<std::string> errors;
  // Names match the mask without regard to case, so *.TMP takes a.tmp and B.Tmp. A folder named
  // d.tmp is skipped, and the search does not go into subfolders such as sub.
  EXPECT_TRUE(DeleteByMask(tree.Path("*.TMP"), &errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(PathExists(lower));
  EXPECT_FALSE(PathExists(mixed));
  EXPECT_TRUE(PathExists(other));
  EXPECT_TRUE(DirExists(folder));
  EXPECT_TRUE(PathExists(below));
}

TEST_F(PathsTest, DeleteByMaskReportsAFailedDeletion) {
  // The tests run as root, for whom a read-only folder does not stop a deletion. The
  // entries of /proc/self/fd cannot be deleted by anyone: an open file's entry there is a
  // matching file whose deletion fails.
  const std::string file = tree.WriteFile("open.txt");
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The fd entry is a symbolic link to the open file, and it exists only while the descriptor
  // stays open.
  const std::string entry = "/proc/self/fd/" + std::to_string(fd);
  std::vector<std::string> errors;
  // A mask without wildcards names one entry, which still counts as a match.
  const bool deleted = DeleteByMask(entry, &errors);
  ::close(fd);
  EXPECT_FALSE(deleted);
  ASSERT_EQ(errors.size(), 1u);
  // Each error is the path, the errno number and the ErrorText for it, joined by ';'.
  EXPECT_EQ(errors[0], entry + ";" + std::to_string(EPERM) + ";" + ErrorText(EPERM));
  // The file the link points to is untouched.
  EXPECT_TRUE(PathExists(file));
}

// ---- folders and file facts ----

TEST_F(PathsTest, ForceDirsCreatesEveryMissingFolder) {
  // An empty path is a caller error and throws instead of returning false.
  EXPECT_THROW(ForceDirs(""), std::invalid_argument);
  // A trailing '/' is accepted, and every missing level is created.
  EXPECT_TRUE(ForceDirs(tree.Path("a/b/c/")));
  EXPECT_TRUE(IsDirectory(tree.Path("a/b/c")));
  // Folders that already exist count as success.
  EXPECT_TRUE(ForceDirs(tree.Path("a/b/c")));
  tree.WriteFile("plain", "x");
  // A regular file in the way makes the call return false rather than throw.
  EXPECT_FALSE(ForceDirs(tree.Path("plain/sub")));
}

TEST_F(PathsTest, ForceFileDirCreatesTheFolderOfAFile) {
  // Only the folder part of the path is created; the file itself is not.
  EXPECT_TRUE(ForceFileDir(tree.Path("x/y/file.txt")));
  EXPECT_TRUE(DirExists(tree.Path("x/y")));
  EXPECT_FALSE(PathExists(tree.Path("x/y/file.txt")));
  tree.WriteFile("plain", "x");
  EXPECT_FALSE(ForceFileDir(tree.Path("plain/file.txt")));
}

TEST_F(PathsTest, FileFactsOfMissingAndRealFiles) {
  // A missing file gives size -1 and date 0 instead of an error.
  EXPECT_EQ(FileSizeOf(tree.Path("missing")), -1);
  EXPECT_EQ(FileDateOf(tree.Path("missing")), 0);

  const std::string file = tree.WriteFile("data.bin", std::string(1234, 'z'));
  std::tm local{};
  local.tm_year = 2020 - 1900;
  // tm_mon counts from 0 and tm_year from 1900, so these fields match the EncodeDateTime call
  // below; tm_isdst -1 lets mktime decide daylight saving for local time.
  local.tm_mon = 4;
  local.tm_mday = 6;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  // Access and modification times are both set to the same local instant; FileDateOf is expected
  // to report that instant in local terms.
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  EXPECT_EQ(FileSizeOf(file), 1234);
  // FileDateOf agrees with the lastWrite field of GetFileInfo.
  EXPECT_EQ(FileDateOf(file), GetFileInfo(file)->lastWrite);
  EXPECT_EQ(FileDateOf(file), EncodeDateTime(2020, 5, 6, 7, 8, 9));
  // A folder reports size 0, not the -1 of a missing path.
  EXPECT_EQ(FileSizeOf(tree.Root()), 0);
}

}  // namespace
}  // namespace qb
