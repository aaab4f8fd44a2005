/*
 * Checks how the web player's folder is found and how it is copied beside a published page. The
 * fixture builds a tree with an installed player under "share" and an empty "site" for the page;
 * tests change one side and compare names and bytes of both. The search gets the variable, the
 * executable and the build folder as arguments, so no test depends on the environment. Copying is
 * repeated over an earlier copy, because a folder may hold several pages.
 */
#include "publish/web_player.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace q9 {
namespace {

namespace fs = std::filesystem;

// A small stand-in for the player's folder (the real one is built by the emscripten preset):
// the page script, the service worker, the engine and a font in a folder below.
class PlayerFolders : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("q9player_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root);
        // The place matters: the installed player is found from the path of the executable,
        // root/bin/q9run, so "share" has to lie beside "bin".
        player = root / "share" / "q9studio" / "web" / "player";
        fs::create_directories(player / "fonts");
        fs::create_directories(root / "site");
        Write(player / "q9player.js", "// page script\n");
        Write(player / "q9sw.js", "// service worker\n");
        // The length is given because the literal starts with a zero byte; without it the string
        // would end there and be empty.
        Write(player / "q9web.wasm", std::string("\0asm\1\0\0\0", 8));
        Write(player / "fonts" / "fonts.txt", "DejaVu Sans\t0\t0\tDejaVuSans.ttf\n");
        Write(player / "fonts" / "DejaVuSans.ttf", "font bytes");
    }
    void TearDown() override {
        // Gives back the rights that FailuresNameTheirFile takes away. This call throws when the
        // file is missing, so a test must not remove q9web.wasm.
        fs::permissions(player / "q9web.wasm", fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }

    static void Write(const fs::path &path, const std::string &bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The files under 'folder' by relative path, with their bytes.
    static std::map<std::string, std::string> Files(const fs::path &folder) {
        std::map<std::string, std::string> files;
        // The iterator does not enter linked folders, but is_regular_file looks through a link at
        // its target, so a linked file is listed with the bytes of that target.
        for (const auto &entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), folder).string()] = Read(entry.path());
        return files;
    }

    fs::path root;
    fs::path player;
};

TEST_F(PlayerFolders, FoundWhereTheVariableTheInstallationOrTheBuildSays) {
    fs::create_directories(root / "bin");
    // Only the path is used; no such program is written.
    const std::string installed = (root / "bin" / "q9run").string();
    const fs::path build = root / "build" / "player";
    fs::create_directories(build);
    // The page script alone is enough for a folder to be taken for a player.
    Write(build / "q9player.js", "//");
    const std::string none = (root / "nowhere").string();
    // Kept in a variable of its own because the table stores a pointer into it.
    const std::string variable = player.string();
    // The order is variable, installation, build tree. A null variable is one that is not set; one
    // that is set but names no player ends the search with nothing, although both other places
    // would have one.
    const struct {
        const char *what;
        const char *variable;
        std::string executable;
        std::string build;
        std::optional<std::string> found;
    } cases[] = {
        {"the variable first", variable.c_str(), installed, build.string(), player.string()},
        {"a variable naming no player: none", none.c_str(), installed, build.string(), {}},
        {"installed before the build tree", nullptr, installed, build.string(), player.string()},
        {"the build tree", nullptr, none + "/q9run", build.string(), build.string()},
        {"nowhere", nullptr, "", none, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<std::string> found = FindWebPlayerIn(c.variable, c.executable, c.build);
        // ASSERT, since a result without an expected path would make the comparison below read an
        // empty optional.
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            // Compares the folders themselves, as the same folder may be spelled in different
            // ways.
            EXPECT_TRUE(fs::equivalent(*found, *c.found)) << *found;
        }
    }
}

TEST_F(PlayerFolders, CopiedOnceBesideThePage) {
    const fs::path site = root / "site";
    Q9_PlayerCopy copy = CopyWebPlayer(player.string(), site.string());
    EXPECT_EQ(copy.Status, Q9_PlayerCopyStatus::Copied);
    // Five files in the player's folder, and the service worker once more beside the page.
    EXPECT_EQ(copy.Written, 6);
    EXPECT_EQ(Files(site / kWebPlayerFolder), Files(player));
    EXPECT_EQ(Read(site / kServiceWorkerFile), "// service worker\n");

    // A second page in the folder: nothing is written again.
    const auto before = fs::last_write_time(site / "q9player" / "q9web.wasm");
    copy = CopyWebPlayer(player.string(), site.string());
    EXPECT_EQ(copy.Status, Q9_PlayerCopyStatus::UpToDate);
    EXPECT_EQ(copy.Written, 0);
    EXPECT_EQ(fs::last_write_time(site / "q9player" / "q9web.wasm"), before);

    // A newer player replaces what changed, and leaves what the user added.
    Write(player / "q9player.js", "// page script, second version\n");
    Write(site / "q9player" / "mine.txt", "the user's");
    copy = CopyWebPlayer(player.string(), site.string());
    EXPECT_EQ(copy.Status, Q9_PlayerCopyStatus::Copied);
    // Only the page script differs now; the other five files are compared and kept.
    EXPECT_EQ(copy.Written, 1);
    EXPECT_EQ(Read(site / "q9player" / "q9player.js"), "// page script, second version\n");
    EXPECT_EQ(Read(site / "q9player" / "mine.txt"), "the user's");
}

// An installed player may link its fonts to the system's: the page gets their bytes.
TEST_F(PlayerFolders, LinkedFilesAreCopiedAsTheirBytes) {
    Write(root / "system.ttf", "system font");
    fs::create_symlink(root / "system.ttf", player / "fonts" / "Linked.ttf");
    ASSERT_TRUE(CopyWebPlayer(player.string(), (root / "site").string()).Ok());
    const fs::path copied = root / "site" / "q9player" / "fonts" / "Linked.ttf";
    // Needed beside the check of the bytes: reading follows a link, so a copied link would give
    // the same text.
    EXPECT_FALSE(fs::is_symlink(copied));
    EXPECT_EQ(Read(copied), "system font");
}

// A page published inside the player's own folder copies the player into itself once, not
// into its copy again and again.
TEST_F(PlayerFolders, PageInsideThePlayerFolder) {
    // A link from inside the player back to its top: following it would never come to an end.
    fs::create_directory_symlink(player, player / "fonts" / "up");
    // Source and page folder are the same, so the copy is made inside the folder that is being
    // read.
    const Q9_PlayerCopy copy = CopyWebPlayer(player.string(), player.string());
    EXPECT_TRUE(copy.Ok());
    EXPECT_TRUE(fs::exists(player / "q9player" / "q9player.js"));
    EXPECT_FALSE(fs::exists(player / "q9player" / "q9player"));
    EXPECT_TRUE(fs::exists(player / "q9player" / "fonts" / "fonts.txt"));
    // Linked folders are left out, while a linked file is copied as its bytes.
    EXPECT_FALSE(fs::exists(player / "q9player" / "fonts" / "up"));
}

TEST_F(PlayerFolders, FailuresNameTheirFile) {
    // A file where the folder should go.
    Write(root / "site" / "q9player", "in the way");
    Q9_PlayerCopy copy = CopyWebPlayer(player.string(), (root / "site").string());
    EXPECT_EQ(copy.Status, Q9_PlayerCopyStatus::IoError);
    // Path names the obstacle itself, so a message can say what is in the way.
    EXPECT_EQ(fs::path(copy.Path).filename(), "q9player");
    EXPECT_EQ(Read(root / "site" / "q9player"), "in the way");

    // Permissions do not stop the superuser, so the unreadable file below could not be staged. The
    // first half of the test has already run by then.
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
    fs::permissions(player / "q9web.wasm", fs::perms::none);
    // A fresh folder, because in "site" the file named q9player would fail the copy first.
    fs::create_directories(root / "other");
    copy = CopyWebPlayer(player.string(), (root / "other").string());
    EXPECT_EQ(copy.Status, Q9_PlayerCopyStatus::CannotRead);
    EXPECT_EQ(fs::path(copy.Path).filename(), "q9web.wasm");
}

} // namespace
} // namespace q9
