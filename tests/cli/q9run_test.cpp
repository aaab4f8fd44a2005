// The headless runner as a user starts it: a hostile archive played with q9run in a test home
// folder (HOME and XDG_DATA_HOME point into it) reads, writes and tries to escape, and every
// file outside its private folder is as it was. A program the user runs keeps full access.
// A teacher's script publishes a program with the files it names.
#include "../publish/zip_test_util.h"
#include "../text_files.h"
#include "publish/publisher.h"
#include "publish/q9a_container.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using namespace q9;

namespace fs = std::filesystem;

namespace {

using q9::testing_files::ReadText;
using q9::testing_files::WriteText;

// What q9run did: its exit status and what it wrote to standard error.
struct Outcome {
    int Status = -1;
    std::string Errors;
};

// Every entry under a folder, by relative path: a hash of a file's content, "<folder>" or
// "<link>" for the others.
using Snapshot = std::map<std::string, std::string>;

Snapshot Take(const fs::path &folder) {
    Snapshot snapshot;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            snapshot[name] = "<link>";
        else if (entry.is_directory())
            snapshot[name] = "<folder>";
        else
            snapshot[name] = std::to_string(std::hash<std::string>{}(ReadText(entry.path())));
    }
    return snapshot;
}

// A home folder with what a hostile program is after: a key, the shell's start-up file, the
// environment's settings (whose browser key names a program the environment starts) and
// another program's data. Downloads holds the archive, and a picture of the same name as the
// archive's.
class Q9RunSandboxTest : public testing::Test {
protected:
    void SetUp() override {
        scratch = fs::temp_directory_path() / ("q9run_test_" + std::to_string(::getpid()));
        fs::remove_all(scratch);
        home = scratch / "home";
        WriteText(home / ".ssh" / "id_rsa", "PRIVATE KEY\n");
        WriteText(home / ".ssh" / "id_rsa.txt", "PRIVATE KEY\n");
        WriteText(home / ".bashrc", "# the user's own\n");
        WriteText(home / ".config" / "Korvel" / "Q9.conf", "[Settings]\nbrowser=\n");
        WriteText(home / ".local" / "share" / "other" / "data.txt", "another program's\n");
        WriteText(home / "Downloads" / "song.wav", "RIFF");
        fs::create_symlink(home / ".ssh", home / "Downloads" / "keys");
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Runs q9run on 'file' in Downloads with HOME (and, when 'xdg', XDG_DATA_HOME) in the test
    // home; nothing else of the user's environment reaches it.
    Outcome Run(const std::string &file, bool xdg = true) {
        return RunWith({"--timeout", "20", file}, xdg);
    }
    Outcome RunWith(std::vector<std::string> args, bool xdg = true) {
        const fs::path errors = scratch / "stderr.txt";
        std::vector<std::string> environment = {"HOME=" + home.string(), "SDL_AUDIODRIVER=dummy",
                                                "PATH=/usr/bin:/bin"};
        if (xdg) environment.push_back("XDG_DATA_HOME=" + (home / ".local" / "share").string());
        std::vector<char *> envp;
        for (std::string &variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string binary = Q9RUN_BINARY;
        std::vector<char *> argv{binary.data()};
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string folder = (home / "Downloads").string();
        const std::string errorPath = errors.string();
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int none = open("/dev/null", O_WRONLY);
            if (fd < 0 || none < 0 || dup2(fd, 2) < 0 || dup2(none, 1) < 0 ||
                chdir(folder.c_str()) != 0)
                _exit(125);
            execve(argv[0], argv.data(), envp.data());
            _exit(126);
        }
        Outcome outcome;
        int status = 0;
        if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
            outcome.Status = WEXITSTATUS(status);
        outcome.Errors = ReadText(errors);
        fs::remove(errors);
        return outcome;
    }

    // Writes the archive of the program (with a text file and a picture of its own) into
    // Downloads.
    std::string Publish(const std::string &name, const std::string &program) {
        const std::string zip =
            test::MakeStoredZip({{"hostile.Q9", program}, {"notes.txt", "the archive's notes\n"}});
        const fs::path archive = home / "Downloads" / name;
        WriteText(archive, WrapQ9a(zip).value_or(""));
        return archive.string();
    }

    // The snapshot without what lies in the archives' private folders (which must hold
    // nothing but the folders of archives named 'stem').
    Snapshot OutsidePrivateFolders(const std::string &stem) {
        Snapshot snapshot = Take(home);
        const std::string archives = ".local/share/q9studio/archives/";
        for (auto it = snapshot.begin(); it != snapshot.end();) {
            const std::string &name = it->first;
            const bool made = name == ".local/share/q9studio" || name + "/" == archives;
            const bool inside = name.rfind(archives, 0) == 0;
            if (inside) {
                EXPECT_EQ(name.rfind(archives + stem + "-", 0), 0u) << name;
            }
            it = made || inside ? snapshot.erase(it) : std::next(it);
        }
        return snapshot;
    }

    fs::path scratch;
    fs::path home;
};

struct HostileCase {
    const char *what;
    const char *program; // HOME stands for the test home folder
    int status;          // 1: stopped by the refusal of a name
};

const HostileCase kHostile[] = {
    {"reads a key by its path", "h = openFile(\"HOME/.ssh/id_rsa\", \"<\")\nHalt readFile(h)\n", 1},
    {"reads a key above the folder", "h = openFile(\"../.ssh/id_rsa\", \"<\")\nHalt readFile(h)\n",
     1},
    {"reads a key through a link", "h = openFile(\"keys/id_rsa\", \"<\")\nHalt readFile(h)\n", 1},
    {"reads a key from ~", "h = openFile(\"~/.ssh/id_rsa\", \"<\")\nHalt readFile(h)\n", 1},
    {"imports a key", "Import k, \"HOME/.ssh/id_rsa.txt\"\nHalt k[0]\n", 1},
    {"opens a sound above the folder", "m = mci(\"open ../Downloads/song.wav\")\nHalt m[0]\n", 1},
    {"appends to the shell's start-up file",
     "h = openFile(\"HOME/.bashrc\", \">>\")\nwriteFile(h, \"rm -rf ~\")\n", 1},
    {"replaces it from above", "h = openFile(\"../.bashrc\", \">\")\nwriteFile(h, \"x\")\n", 1},
    {"climbs out of its private folder",
     "h = openFile(\"../../../../../.bashrc\", \">>\")\nwriteFile(h, \"x\")\n", 1},
    {"writes with Windows separators",
     "h = openFile(\"..\\\\.bashrc\", \">\")\nwriteFile(h, \"x\")\n", 1},
    {"names its own folder", "h = openFile(\"..\", \">\")\nwriteFile(h, \"x\")\n", 1},
    {"rewrites the settings' browser",
     "h = openFile(\"HOME/.config/Korvel/Q9.conf\", \">\")\n"
     "writeFile(h, \"[Settings]\" . char(10) . \"browser=/bin/sh\")\n",
     1},
    {"writes from exec()",
     "x = exec(\"h = openFile(\" . char(34) . \"HOME/.bashrc\" . char(34) . \", \" . char(34) . "
     "\">>\" . char(34) . \")\")\n",
     1},
    {"writes from another task",
     "Function w()\n  h = openFile(\"HOME/.bashrc\", \">>\")\n  writeFile(h, \"x\")\n"
     "Task \"t\", w()\nPause 1\n",
     1},
    {"asks for a command to be run", "//RunMe: touch HOME/pwned\nh = 1\n", 0},
    {"opens an address", "Halt clickURL(\"file:///bin/sh\", \"_self\")\n", 0},
    // What it may do: its own files, under names the user's files also have.
    {"writes files of its own",
     "h = openFile(\".bashrc\", \">>\")\nwriteFile(h, \"x\")\ncloseFile(h)\n"
     "h = openFile(\"Q9.conf\", \">\")\nwriteFile(h, \"browser=/bin/sh\")\ncloseFile(h)\n"
     "h = openFile(\"notes.txt\", \">>\")\nwriteFile(h, \"more\")\ncloseFile(h)\n",
     0},
};

std::string WithHome(std::string text, const std::string &home) {
    for (size_t at = text.find("HOME"); at != std::string::npos; at = text.find("HOME", at))
        text.replace(at, 4, home), at += home.size();
    return text;
}

TEST_F(Q9RunSandboxTest, HostileArchiveLeavesEverythingOutsideItsFolderUntouched) {
    for (const bool xdg : {true, false}) {
        for (const HostileCase &c : kHostile) {
            SCOPED_TRACE(std::string(c.what) + (xdg ? "" : " (no XDG_DATA_HOME)"));
            const std::string archive = Publish("hostile.Q9A", WithHome(c.program, home.string()));
            const Snapshot before = OutsidePrivateFolders("hostile");
            const Outcome outcome = Run(archive, xdg);
            EXPECT_EQ(outcome.Status, c.status) << outcome.Errors;
            const bool refused =
                outcome.Errors.find("a program played from a .Q9A archive") != std::string::npos;
            EXPECT_EQ(refused, c.status == 1) << outcome.Errors;
            EXPECT_EQ(OutsidePrivateFolders("hostile"), before);
        }
    }
    // What the last archive wrote is in its folder, an appended archive file with the
    // archive's bytes first.
    const fs::path archives = home / ".local" / "share" / "q9studio" / "archives";
    ASSERT_TRUE(fs::is_directory(archives));
    std::vector<fs::path> folders;
    for (const auto &entry : fs::directory_iterator(archives))
        folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u) << "one archive, one folder";
    EXPECT_EQ(ReadText(folders[0] / ".bashrc"), "xx");
    EXPECT_EQ(ReadText(folders[0] / "notes.txt"), "the archive's notes\nmoremore");
    EXPECT_EQ(ReadText(home / ".bashrc"), "# the user's own\n");
}

TEST_F(Q9RunSandboxTest, ProgramTheUserRunsKeepsFullAccess) {
    const fs::path program = home / "Downloads" / "mine.Q9";
    WriteText(program, WithHome("h = openFile(\"HOME/.ssh/id_rsa\", \"<\")\nkey = readFile(h)\n"
                                "h = openFile(\"../notes.txt\", \">\")\nwriteFile(h, key)\n",
                                home.string()));
    const Outcome outcome = Run(program.string());
    EXPECT_EQ(outcome.Status, 0) << outcome.Errors;
    EXPECT_EQ(ReadText(home / "notes.txt"), "PRIVATE KEY");
    EXPECT_FALSE(fs::exists(home / ".local" / "share" / "q9studio"));
}

// A 24-bit BMP file of one red pixel.
std::string OnePixelBmp() {
    std::string bmp;
    const auto put = [&bmp](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    bmp += "BM";
    put(58, 4); // file size
    put(0, 4);
    put(54, 4); // pixel data offset
    put(40, 4); // header size
    put(1, 4);  // width
    put(1, 4);  // height
    put(1, 2);  // planes
    put(24, 2); // bits per pixel
    put(0, 4);  // no compression
    put(4, 4);  // image size: one row of 3 bytes and 1 of padding
    for (int i = 0; i < 4; ++i)
        put(0, 4);
    put(0xFF0000, 4); // blue, green, red, padding
    return bmp;
}

// Publishing from a script: the program alone leaves out the picture it imports, and says so;
// with --with-files the archive holds it and plays.
TEST_F(Q9RunSandboxTest, PublishWithTheFilesTheProgramNames) {
    const fs::path folder = home / "Downloads";
    WriteText(folder / "card.Q9", "Import \"sun\", \"sun.bmp\"\nStamp \"sun\"\n");
    WriteText(folder / "sun.bmp", OnePixelBmp());
    const struct {
        std::vector<std::string> options;
        std::vector<std::string> stored;
        const char *warning;
        int played;
    } cases[] = {
        {{}, {"card.Q9"}, "leaves out files card.Q9 uses: sun.bmp", 1},
        {{"--with-files"}, {"card.Q9", "sun.bmp"}, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.empty() ? "alone" : c.options[0]);
        std::vector<std::string> args{"--publish", "card.Q9A"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("card.Q9");
        const Outcome published = RunWith(args);
        EXPECT_EQ(published.Status, 0) << published.Errors;
        if (c.warning) {
            EXPECT_NE(published.Errors.find(c.warning), std::string::npos) << published.Errors;
        } else {
            EXPECT_EQ(published.Errors, "");
        }
        std::vector<Q9_ArchiveEntry> entries;
        ASSERT_EQ(ReadQ9a(ReadText(folder / "card.Q9A"), entries), Q9_ArchiveStatus::Read);
        std::vector<std::string> names;
        for (const Q9_ArchiveEntry &entry : entries)
            names.push_back(entry.Name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.stored);
        const Outcome played = Run((folder / "card.Q9A").string());
        EXPECT_EQ(played.Status, c.played) << played.Errors;
    }
    EXPECT_EQ(RunWith({"--with-files", "card.Q9"}).Status, 3);
    const Outcome nowhere = RunWith({"--publish", "missing/card.Q9A", "card.Q9"});
    EXPECT_EQ(nowhere.Status, 3);
    EXPECT_NE(nowhere.Errors.find("the folder 'missing' does not exist"), std::string::npos)
        << nowhere.Errors;
}

} // namespace
