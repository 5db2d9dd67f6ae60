/*
 * Checks the path helpers and the well-known directory lookup against fixed tables of inputs and
 * expected outputs. The path cases run plain text through normalize_path, join_paths,
 * resolve_paths and the dirname, basename and extension splitters, with no file system involved.
 * The directory cases build a DirectoryContext from in-memory maps, so the environment variables
 * and file contents are exactly what each test names. They read answers through dir, which folds
 * an error into a string so that one EXPECT_EQ covers both success and failure.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/builtin/directories.h"
#include "shell/builtin/paths.h"

namespace vantrel::shell::builtin {
namespace {

// Each pair is an input and its expected normal form. Repeated slashes and "." segments drop out,
// and ".." cancels the named segment before it. A ".." with nothing left to cancel stays as a
// leading ".." on a relative path and vanishes at the root. For example, in "a/b/../../.." the
// first two ".." remove b and a, and the third is kept, giving "..". Empty input gives ".", and a
// trailing slash is dropped unless the path is only the root.
TEST(Paths, Normalize) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"/a//b/./c/", "/a/b/c"},
      {"a/b/../c", "a/c"},
      {"../a/..", ".."},
      {"a/../..", ".."},
      {"/..", "/"},
      {"/../a", "/a"},
      {"a/./", "a"},
      {"./a", "a"},
      {"a/b/../../..", ".."},
      {"/home/图片/./x", "/home/图片/x"},
  };
  // The input is streamed into the failure message so a failing row names itself.
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_path(in), out) << in;
}

TEST(Paths, JoinAndResolve) {
  using V = std::vector<std::string>;
  EXPECT_EQ(join_paths(V{"a", "b", "c"}), "a/b/c");
  EXPECT_EQ(join_paths(V{"/a", "/b"}), "/a/b");  // joined, not resolved
  // The joined text is normalized as a whole, so the ".." of the third part cancels "a", and the
  // empty part adds no segment.
  EXPECT_EQ(join_paths(V{"a", "", "../b"}), "b");
  // With no parts the result is ".", the same as normalizing an empty path.
  EXPECT_EQ(join_paths(V{}), ".");
  // Relative parts are appended to the base directory.
  EXPECT_EQ(resolve_paths(V{"a", "b"}, "/home/u"), "/home/u/a/b");
  // Resolution restarts at each absolute part, so "/x/y" is thrown away when "/z" arrives, leaving
  // "/z/w".
  EXPECT_EQ(resolve_paths(V{"/x", "y", "/z", "w"}, "/home/u"), "/z/w");
  // Climbing above the root stops at "/", as in normalize_path.
  EXPECT_EQ(resolve_paths(V{"../../../.."}, "/home/u"), "/");
  // With no parts, the base itself is the answer.
  EXPECT_EQ(resolve_paths(V{}, "/home/u"), "/home/u");
  EXPECT_EQ(resolve_paths(V{"", "a"}, "/"), "/a");
}

// Each row gives a path with its expected dirname, basename and extension. A trailing slash is
// ignored before splitting, so "/a/b/" has base "b". The extension runs from the last dot of the
// basename. A dot that only begins the name starts none, as in ".profile" and "..". A trailing dot
// is an extension of ".".
TEST(Paths, Parts) {
  struct Row {
    const char* path;
    const char* dir;
    const char* base;
    const char* ext;
  };
  const Row rows[] = {
      {"/a/b/c.txt", "/a/b", "c.txt", ".txt"},
      {"/a/b/", "/a", "b", ""},
      {"a", ".", "a", ""},
      {"/", "/", "", ""},
      {"", ".", "", ""},
      {"/a", "/", "a", ""},
      {"a.tar.gz", ".", "a.tar.gz", ".gz"},
      {".profile", ".", ".profile", ""},
      {"a.", ".", "a.", "."},
      {"..", ".", "..", ""},
      {"/x/.hidden.conf", "/x", ".hidden.conf", ".conf"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(path_dirname(r.path), r.dir) << r.path;
    EXPECT_EQ(path_basename(r.path), r.base) << r.path;
    EXPECT_EQ(path_extname(r.path), r.ext) << r.path;
  }
  // The second argument is removed as a literal suffix, dot included only when given: ".txt"
  // leaves "b", while "txt" leaves "b.".
  EXPECT_EQ(path_basename("/a/b.txt", ".txt"), "b");
  EXPECT_EQ(path_basename("/a/b.txt", "txt"), "b.");
  EXPECT_EQ(path_basename("/a/.txt", ".txt"), ".txt");  // nothing would be left
  // A suffix that does not end the name leaves it unchanged.
  EXPECT_EQ(path_basename("/a/b.txt", ".png"), "b.txt");
  EXPECT_TRUE(path_is_absolute("/a"));
  EXPECT_FALSE(path_is_absolute("a/b"));
  // An empty path counts as relative.
  EXPECT_FALSE(path_is_absolute(""));
}

// A process of the test's own making: variables and files from tables.
DirectoryContext context_with(std::map<std::string, std::string> env, std::map<std::string, std::string> files = {}) {
  // Each lookup reads only these two tables, and a name or path absent from them gives
  // std::nullopt, as an unset variable or a missing file would.
  DirectoryContext context;
  // The maps are moved into the lambdas, so the returned context owns its data and outlives the
  // arguments.
  context.environment = [env = std::move(env)](std::string_view name) -> std::optional<std::string> {
    auto found = env.find(std::string(name));
    return found == env.end() ? std::nullopt : std::optional(found->second);
  };
  context.read_file = [files = std::move(files)](const std::string& path) -> std::optional<std::string> {
    auto found = files.find(path);
    return found == files.end() ? std::nullopt : std::optional(found->second);
  };
  // Fixed identity values: the app_* directories below end in app_identifier, and "resource"
  // resolves to the directory holding executable.
  context.app_identifier = "app.vantrel.desktop";
  context.executable = "/opt/vantrel/bin/vantrel";
  return context;
}

// Prefixing an error with "error: " lets a test compare successes and failures as plain strings.
std::string dir(std::string_view name, const DirectoryContext& context) {
  auto found = well_known_directory(name, context);
  return found ? *found : "error: " + found.error();
}

// Only HOME is set, so every base directory takes its fallback under it, and temp falls back to
// "/tmp". data and local_data coincide, and app_log adds "logs" under the state directory.
TEST(Directories, BaseDirectoriesFallBackUnderHome) {
  const auto context = context_with({{"HOME", "/home/u"}});
  EXPECT_EQ(dir("home", context), "/home/u");
  EXPECT_EQ(dir("config", context), "/home/u/.config");
  EXPECT_EQ(dir("data", context), "/home/u/.local/share");
  EXPECT_EQ(dir("local_data", context), "/home/u/.local/share");
  EXPECT_EQ(dir("cache", context), "/home/u/.cache");
  EXPECT_EQ(dir("executable", context), "/home/u/.local/bin");
  EXPECT_EQ(dir("font", context), "/home/u/.local/share/fonts");
  EXPECT_EQ(dir("temp", context), "/tmp");
  // The desktop entry falls back to Desktop under HOME even with no user-dirs.dirs file.
  EXPECT_EQ(dir("desktop", context), "/home/u/Desktop");
  EXPECT_EQ(dir("resource", context), "/opt/vantrel/bin");
  EXPECT_EQ(dir("app_config", context), "/home/u/.config/app.vantrel.desktop");
  EXPECT_EQ(dir("app_data", context), "/home/u/.local/share/app.vantrel.desktop");
  EXPECT_EQ(dir("app_local_data", context), "/home/u/.local/share/app.vantrel.desktop");
  EXPECT_EQ(dir("app_cache", context), "/home/u/.cache/app.vantrel.desktop");
  EXPECT_EQ(dir("app_log", context), "/home/u/.local/state/app.vantrel.desktop/logs");
  // runtime has no fallback at all when its variable is unset.
  EXPECT_EQ(dir("runtime", context), "error: no runtime directory is known: XDG_RUNTIME_DIR is not set");
  // Unlike desktop, download has no fallback when no user-dirs.dirs entry can be read.
  EXPECT_EQ(dir("download", context), "error: no download directory is set in the user's user-dirs.dirs");
  // Names are matched case-sensitively, so "Home" is unknown.
  EXPECT_EQ(dir("Home", context), "error: unknown directory `Home`");
}

// A variable overrides the fallback only when it holds an absolute path: XDG_DATA_HOME is relative
// here, so data falls back under HOME. Values are normalized, so "/home/u/" gives "/home/u" and
// "/var/cache/u//" loses its trailing slashes before the identifier is appended.
TEST(Directories, VariablesWinAndRelativeOnesAreIgnored) {
  const auto context = context_with({{"HOME", "/home/u/"},
                                     {"XDG_CONFIG_HOME", "/etc/u-config"},
                                     {"XDG_DATA_HOME", "relative/data"},
                                     {"XDG_CACHE_HOME", "/var/cache/u//"},
                                     {"XDG_RUNTIME_DIR", "/run/user/1000"},
                                     {"TMPDIR", "/scratch"}});
  EXPECT_EQ(dir("home", context), "/home/u");
  EXPECT_EQ(dir("config", context), "/etc/u-config");
  EXPECT_EQ(dir("data", context), "/home/u/.local/share");
  EXPECT_EQ(dir("app_cache", context), "/var/cache/u/app.vantrel.desktop");
  EXPECT_EQ(dir("runtime", context), "/run/user/1000");
  EXPECT_EQ(dir("temp", context), "/scratch");
}

// user-dirs.dirs is read from the config directory, here XDG_CONFIG_HOME. A value counts only when
// it is absolute or starts with "$HOME/", so "relative/music" and "$HOMEpictures" are dropped,
// leaving audio and picture unset. Leading spaces before a key are accepted. Names map to plural
// keys, as with document to XDG_DOCUMENTS_DIR. public is missing from the file and so has no
// value.
TEST(Directories, UserDirectoriesFromUserDirsDirs) {
  const auto context = context_with({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/home/u/cfg"}},
                                    {{"/home/u/cfg/user-dirs.dirs",
                                      "# written by xdg-user-dirs-update\n"
                                      "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n"
                                      "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n"
                                      "XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n"
                                      "XDG_MUSIC_DIR=\"relative/music\"\n"
                                      "XDG_PICTURES_DIR=\"$HOMEpictures\"\n"
                                      "  XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
                                      "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"
                                      "XDG_TEMPLATES_DIR=\"$HOME/Later\"\n"}});
  EXPECT_EQ(dir("desktop", context), "/home/u/桌面");
  EXPECT_EQ(dir("download", context), "/home/u/下载");
  EXPECT_EQ(dir("document", context), "/srv/docs");
  EXPECT_EQ(dir("audio", context), "error: no audio directory is set in the user's user-dirs.dirs");
  EXPECT_EQ(dir("picture", context), "error: no picture directory is set in the user's user-dirs.dirs");
  EXPECT_EQ(dir("video", context), "/home/u/Videos");
  EXPECT_EQ(dir("template", context), "/home/u/Later");  // the last line wins
  EXPECT_EQ(dir("public", context), "error: no public directory is set in the user's user-dirs.dirs");
}

// With no HOME, every directory derived from it fails with the same error.
TEST(Directories, WithoutHome) {
  const auto context = context_with({});
  for (std::string_view name : {"home", "config", "app_data", "desktop"})
    EXPECT_EQ(dir(name, context), "error: no home directory is known: HOME is not set") << name;
  // temp needs no HOME and still falls back to "/tmp".
  EXPECT_EQ(dir("temp", context), "/tmp");
  // Every name is known.
  for (std::string_view name : directory_names())
    EXPECT_FALSE(dir(name, context).starts_with("error: unknown")) << name;
  // The loop above checks that each of the 23 listed names is recognized, even where it has no
  // value in this context.
  EXPECT_EQ(directory_names().size(), 23u);
}

}  // namespace
}  // namespace vantrel::shell::builtin
