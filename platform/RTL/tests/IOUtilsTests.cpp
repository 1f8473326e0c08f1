#include <gtest/gtest.h>

#include "System.IOUtils.h"
#include "RtlTestSupport.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace Korvane;

namespace {

// A fresh folder per test (see TTempDirTest).
class IOUtilsTest : public TTempDirTest {
protected:
  void Touch(const String& AName) const { std::ofstream(Path(AName)) << "x"; }
};

// Output of a shell command, without the final line break.
String ShellOutput(const String& ACommand) {
  String out;
  FILE* pipe = popen(ACommand.c_str(), "r");
  if (!pipe) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  pclose(pipe);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(IOUtilsNames, PartsOfAName) {
  struct Case {
    const char *Name, *Path, *Dir, *File, *Ext;
  };
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b/", "/a/b", "c.txt", ".txt"},
      {"c.txt", "", "", "c.txt", ".txt"},
      {"/c.txt", "/", "/", "c.txt", ".txt"},
      {"/a/b/", "/a/b/", "/a/b", "", ""},
      {"Name", "", "", "Name", ""},
      {"dir.d/Name", "dir.d/", "dir.d", "Name", ""},
      {"a/archive.tar.gz", "a/", "a", "archive.tar.gz", ".gz"},
      {"a/.profile", "a/", "a", ".profile", ".profile"},
      {"Diagram.", "", "", "Diagram.", "."},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ExtractFilePath(c.Name), c.Path);
    EXPECT_EQ(ExtractFileDir(c.Name), c.Dir);
    EXPECT_EQ(ExtractFileName(c.Name), c.File);
    EXPECT_EQ(ExtractFileExt(c.Name), c.Ext);
  }
}

TEST(IOUtilsNames, ChangeFileExtAndDelimiters) {
  EXPECT_EQ(ChangeFileExt("/a/b.txt", ".rzx"), "/a/b.rzx");
  EXPECT_EQ(ChangeFileExt("/a/b", ".rzx"), "/a/b.rzx");
  EXPECT_EQ(ChangeFileExt("/a.d/b", ".rzx"), "/a.d/b.rzx");
  EXPECT_EQ(ChangeFileExt("/a/b.txt", ""), "/a/b");
  // Removing the extension of a name without one adds no point.
  EXPECT_EQ(ChangeFileExt("Name", ""), "Name");

  EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/a"), "/a");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "");
}

// ExpandFileName resolves like `realpath -m -s`: no links, missing parts allowed.
TEST(IOUtilsNames, ExpandFileNameAgreesWithRealpath) {
  const char* names[] = {"/a/b/../c", "/a/./b//c", "/../x", "/", "rel/x/../y", ".", "..", "a/../../b", "/a/b/.."};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExpandFileName(name), ShellOutput(String("realpath -m -s -- '") + name + "'"));
  }
  EXPECT_EQ(ExpandFileName("/a/b/../c/"), "/a/c/");
  EXPECT_EQ(ExpandFileName(""), "");
  EXPECT_EQ(ExpandFileName("x"), GetCurrentDir() + "/x");
}

TEST_F(IOUtilsTest, ExistenceFollowsLinks) {
  Touch("file");
  ASSERT_EQ(symlink((Dir + "/file").c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(symlink((Dir + "/missing").c_str(), Path("dangling").c_str()), 0);
  ASSERT_EQ(symlink(Dir.c_str(), Path("dirlink").c_str()), 0);

  EXPECT_TRUE(FileExists(Path("file")));
  EXPECT_TRUE(FileExists(Path("link")));
  EXPECT_FALSE(FileExists(Path("dangling")));
  EXPECT_FALSE(FileExists(Path("missing")));
  EXPECT_FALSE(FileExists(Dir));
  EXPECT_FALSE(FileExists(Path("dirlink")));
  EXPECT_FALSE(FileExists(""));

  EXPECT_TRUE(DirectoryExists(Dir));
  EXPECT_TRUE(DirectoryExists(Path("dirlink")));
  EXPECT_FALSE(DirectoryExists(Path("file")));
  EXPECT_FALSE(DirectoryExists(Path("missing")));
}

TEST_F(IOUtilsTest, DeleteRenameAndForceDirectories) {
  Touch("a");
  Touch("b");
  EXPECT_TRUE(RenameFile(Path("a"), Path("c")));
  EXPECT_FALSE(FileExists(Path("a")));
  EXPECT_TRUE(FileExists(Path("c")));
  EXPECT_FALSE(RenameFile(Path("a"), Path("d"))); // source gone

  EXPECT_TRUE(DeleteFile(Path("b")));
  EXPECT_FALSE(DeleteFile(Path("b")));
  EXPECT_FALSE(DeleteFile(Dir)); // folders are not deleted
  EXPECT_TRUE(DirectoryExists(Dir));

  EXPECT_TRUE(ForceDirectories(Path("x/y/z/")));
  EXPECT_TRUE(DirectoryExists(Path("x/y/z")));
  EXPECT_TRUE(ForceDirectories(Path("x/y"))); // already there
  EXPECT_FALSE(ForceDirectories(Path("c/sub"))); // "c" is a file
  EXPECT_FALSE(ForceDirectories(""));
}

// The system goes up from a symbolic link's target, not from the folder
// holding the link: the expanded name must name the file the given one does.
TEST_F(IOUtilsTest, DotDotAfterALinkNamesTheFileTheSystemOpens) {
  ASSERT_TRUE(ForceDirectories(Path("real/sub/deep")));
  ASSERT_TRUE(ForceDirectories(Path("proj")));
  std::ofstream(Path("real/x.json")) << "target";
  std::ofstream(Path("proj/x.json")) << "decoy";
  std::ofstream(Path("real/sub/deep/f")) << "f";
  ASSERT_EQ(symlink(Path("real/sub").c_str(), Path("proj/ln").c_str()), 0);
  ASSERT_EQ(symlink("../real/sub/deep", Path("proj/rel").c_str()), 0); // relative target
  ASSERT_EQ(symlink(Path("proj/ln").c_str(), Path("chain").c_str()), 0); // a link to a link
  const auto content = [](const String& AName) {
    std::ifstream in(AName);
    return String(std::istreambuf_iterator<char>(in), {});
  };
  for (const char* name : {"proj/ln/../x.json", "proj/ln/./../x.json", "proj//ln/../x.json", "chain/../x.json",
                           "proj/rel/../../x.json", "proj/ln/deep/../../x.json"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(content(Path(name)), "target");
    const String expanded = ExpandFileName(Path(name));
    EXPECT_EQ(expanded.find("/../"), String::npos) << expanded;
    EXPECT_EQ(content(expanded), "target") << expanded;
  }
  // Folders below the link stay as written; only the climb follows it.
  EXPECT_EQ(ExpandFileName(Path("proj/ln/deep/../f")), Path("proj/ln/f"));
  EXPECT_EQ(ExpandFileName(Path("proj/ln/..")), ExpandFileName(Path("real")));
  // A link that leads nowhere, a loop and a file have no parent to go to:
  // the rest stays as written, so the name still fails where the given one does.
  ASSERT_EQ(symlink(Path("missing").c_str(), Path("dangling").c_str()), 0);
  ASSERT_EQ(symlink(Path("loop").c_str(), Path("loop").c_str()), 0);
  EXPECT_EQ(ExpandFileName(Path("dangling/../x.json")), Path("dangling/../x.json"));
  EXPECT_EQ(ExpandFileName(Path("loop/./../x/../y")), Path("loop/../x/../y"));
  EXPECT_EQ(ExpandFileName(Path("proj/x.json/../x.json")), Path("proj/x.json/../x.json"));
}

// ForceDirectories makes the folders the system will look in for the name as
// written, as `mkdir -p` does: each case runs in two identical trees, one
// through ForceDirectories and one through mkdir -p, and both must agree.
TEST_F(IOUtilsTest, ForceDirectoriesCreatesWhereMkdirPDoes) {
  const auto build = [this](const String& ARoot) {
    ASSERT_TRUE(ForceDirectories(Path(ARoot + "/real/sub")));
    ASSERT_TRUE(ForceDirectories(Path(ARoot + "/proj")));
    std::ofstream(Path(ARoot + "/file")) << "x";
    ASSERT_EQ(symlink("../real/sub", Path(ARoot + "/proj/ln").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", Path(ARoot + "/dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", Path(ARoot + "/loop").c_str()), 0);
  };
  const char* cases[] = {"proj/ln/../new", "proj/ln/../../made/a", "dangling/../new", "loop/../new",
                         "file/../new",    "missing/../new",       "proj/ln/inner/",  "a//b/./c"};
  for (const char* name : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(Dir + "/ours");
    std::filesystem::remove_all(Dir + "/tool");
    build("ours");
    build("tool");
    const bool ours = ForceDirectories(Path(String("ours/") + name));
    const String tool = ShellOutput("cd '" + Dir + "/tool' && mkdir -p -- '" + name + "' 2>/dev/null; echo $?");
    EXPECT_EQ(ours, tool == "0");
    EXPECT_EQ(ShellOutput("cd '" + Dir + "/ours' && find . | sort"), ShellOutput("cd '" + Dir + "/tool' && find . | sort"));
  }
}

TEST(IOUtilsFolders, ProgramCurrentAndTempFolders) {
  // The tests run as RTL_tests; its folder holds it.
  EXPECT_TRUE(FileExists(ProgramDir() + "/RTL_tests"));
  EXPECT_NE(ProgramDir().back(), '/');

  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(GetCurrentDir(), cwd);

  const char* saved = getenv("TMPDIR");
  const String savedValue = saved ? saved : "";
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(TempDir(), "/var/tmp");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(TempDir(), "/tmp");
  if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST(IOUtilsMasks, MatchesMaskTable) {
  struct Case {
    const char *Name, *Mask;
    bool Match;
  };
  const Case cases[] = {
      {"plugin.dll", "*.dll", true},
      {"PLUGIN.DLL", "*.dll", true},
      {"plugin.dll.bak", "*.dll", false},
      {"plugin.vdf", "*.dll", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abc", "*", true},
      {"", "*", true},
      {"", "?", false},
      {"abc", "*.*", false},
      {"a.b", "*.*", true},
      {"file1.txt", "file[0-9].txt", true},
      {"filex.txt", "file[0-9].txt", false},
      {"filex.txt", "file[!0-9].txt", true},
      {"FILEB", "file[abc]", true},
      {"aXbXc", "a*b*c", true},
      {"aXbXd", "a*b*c", false},
      {"abcabd", "*abd", true},
      {"mississippi", "*sip*", true},
      // '?' is one character, not one byte.
      {"\xC3\xA9t\xC3\xA9", "?t?", true},
      {"\xC3\xA9t\xC3\xA9", "??t??", false},
      {"x-y", "x[-]y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.Name) + " ~ " + c.Mask);
    EXPECT_EQ(MatchesMask(c.Name, c.Mask), c.Match);
  }
}

TEST(IOUtilsMasks, UnterminatedSetRaises) {
  EXPECT_THROW(TMask("file[0-9"), EMaskException);
  try {
    MatchesMask("x", "ab[c");
    FAIL();
  } catch (const EMaskException& e) {
    EXPECT_STREQ(e.what(), "'ab[c' is an invalid mask at (3)");
  }
}

TEST_F(IOUtilsTest, FindFilesListsMatchingEntriesOfOneFolder) {
  for (const char* name : {"b.DLL", "a.dll", "c.txt", ".hidden.dll", "noext"}) Touch(name);
  ASSERT_TRUE(ForceDirectories(Path("sub.dll")));
  Touch("sub.dll/inner.dll");

  // Folders that match are reported too; no recursion; byte order.
  EXPECT_EQ(FindFiles(Dir, "*.dll"), (std::vector<String>{".hidden.dll", "a.dll", "b.DLL", "sub.dll"}));
  EXPECT_EQ(FindFiles(Dir, "?.txt"), (std::vector<String>{"c.txt"}));
  // "*.*" is every name, as the folder search treats it; "." and ".." never appear.
  const std::vector<String> all{".hidden.dll", "a.dll", "b.DLL", "c.txt", "noext", "sub.dll"};
  EXPECT_EQ(FindFiles(Dir, "*.*"), all);
  EXPECT_EQ(FindFiles(Dir + "/", "*"), all);
  EXPECT_TRUE(FindFiles(Path("missing"), "*").empty());
}

} // namespace
