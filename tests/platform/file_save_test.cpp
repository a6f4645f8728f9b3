// The safe save (platform/file_save.h) on real files, as a user who is not root: root passes every
// permission check, so each case runs in a child process that, when the tests run as root (as CI
// does), first becomes the user nobody, in a scratch folder that user owns. A full disk is a small
// tmpfs mounted for the test (root only) and /dev/full.
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_save.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// Saves real files through file_save, and in one case through its begin, write and commit steps,
// then checks the text, mode, owner, links and reason that come out. The cases sit in a table of
// functions that return "" when all held or a sentence on what went wrong. The parent makes a
// scratch folder per case and as_user runs the case in a forked child, with the sentence coming
// back over a pipe, since a gtest failure recorded in the child would never reach the parent. Two
// further tests need root themselves, for a foreign owner and for a full disk, and skip without
// it.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// Runs the check in a child process as a user who is not root; its result, "" when it held, or
// what went wrong.
std::string as_user(const std::function<std::string()>& check) {
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string result;
        // The user id goes last: setgroups and setgid need root's rights, which setuid gives up
        // for good. For a caller who is not root the first test is false and the child simply
        // stays that user.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0)) {
            result = std::string("cannot become nobody: ") + std::strerror(errno);
        } else {
            // Makes the modes independent of the caller's umask: a file created with 0666 comes
            // out as 0666 & ~022 = 0644, which the first case expects.
            umask(022);
            result = check();
        }
        if (write(channel[1], result.data(), result.size()) < 0) _exit(2);
        // _exit, not return or exit: the child must neither go on with the parent's remaining
        // tests nor run destructors and exit handlers that belong to the parent.
        _exit(0);
    }
    // The read loop ends only when no write end is open any more, so with this one left open the
    // parent would wait forever.
    close(channel[1]);
    std::string result;
    char buffer[512];
    // Read to the end before waiting: a child with more to say than the pipe holds blocks in
    // write, and waitpid would then never return.
    ssize_t got;
    while ((got = read(channel[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // An empty result alone is no proof of success. A child ended by must exits with 3 before
    // writing anything, and one killed by a signal is just as silent; both are caught here.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += " (the child failed)";
    return result;
}

// A step of a case's set-up that must work; the child ends at once when it does not.
void must(int result) {
    if (result != 0) {
        std::perror("setting up the case");
        _exit(3);
    }
}

// A scratch folder the user of as_user may write to.
struct Scratch {
    TempDir dir{"file-save"};
    Scratch() {
        // Done before the fork, while still root, as only root may give a folder away. Without
        // root the child keeps the user who made the folder, so nothing needs to change.
        if (geteuid() == 0) must(chown(dir.path.c_str(), nobody, nogroup));
    }
    std::string operator/(const std::string& name) const { return dir / name; }
};

// Uses lstat, so a link reports its own mode and not that of the file it names. The mask drops the
// file type and keeps the permission, set-id and sticky bits. A missing path gives 0, which equals
// none of the modes the cases expect.
unsigned mode_of(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777u : 0u;
}

// Names in the folder that are not the ones expected: a temporary file left behind.
std::vector<std::string> leftovers(const fs::path& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> extra;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The iterator does not go into subfolders, so what lies inside "real" is seen only by the
        // case that asks for that folder itself.
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) extra.push_back(name);
    }
    return extra;
}

std::string expect_text(const std::string& path, const std::string& text) {
    const std::string now = read_text(path);
    return now == text ? "" : path + " holds '" + now + "', not '" + text + "'";
}

// Attempts a real save, so callers check afterwards that the old text is still there. The reason
// is searched for as a part of the message, which lets a case leave out the scratch folder's path.
std::string expect_refused(const std::string& path, const std::string& why) {
    std::string error;
    if (file_save(path, "new", error)) return "saved, not refused";
    return error.find(why) != std::string::npos ? "" : "the reason is '" + error + "', not '" + why + "'";
}

// Each case: what is there before, the save, and what must hold after, in one child as nobody.
struct Case {
    const char* name;
    std::function<std::string(const Scratch&)> check;
};

const Case cases[] = {
    {"a new file gets the mode of new files",
     [](const Scratch& s) {
         std::string error;
         if (!file_save(s / "t.txt", "new", error)) return error;
         // The explicit std::string matters: the lambda's return type is deduced, so its returns
         // must all have the same type.
         if (mode_of(s / "t.txt") != 0644) return std::string("mode not 0644");
         return expect_text(s / "t.txt", "new");
     }},
    {"a 0600 file stays 0600",
     [](const Scratch& s) {
         write_text(s / "t.txt", "old");
         must(chmod((s / "t.txt").c_str(), 0600));
         std::string error;
         if (!file_save(s / "t.txt", "new", error)) return error;
         // The mode is printed in decimal: 0644 would read as 420.
         if (mode_of(s / "t.txt") != 0600) return "mode now " + std::to_string(mode_of(s / "t.txt"));
         return expect_text(s / "t.txt", "new");
     }},
    {"a 0444 file is refused and kept",
     [](const Scratch& s) {
         write_text(s / "t.txt", "old");
         // The folder stays writable, and replacing a name needs rights on the folder only. The
         // refusal therefore has to come from looking at the file's own mode.
         must(chmod((s / "t.txt").c_str(), 0444));
         const std::string refused = expect_refused(s / "t.txt", "t.txt: read-only (mode 0444): refused");
         if (!refused.empty()) return refused;
         if (mode_of(s / "t.txt") != 0444) return std::string("mode changed");
         return expect_text(s / "t.txt", "old");
     }},
    {"a planted link at a fixed temporary name is never followed",
     [](const Scratch& s) {
         write_text(s / "victim.txt", "victim");
         write_text(s / "t.txt", "old");
         // The names this program's saves used before, and common ones.
         for (const char* name : {".t.txt.panel", "t.txt.new", "t.txt.part", ".t.txt.swp", "t.txt~"}) {
             // The link text is relative to the scratch folder, so a save that opened one of these
             // names for writing would overwrite victim.txt.
             must(symlink("victim.txt", (s / name).c_str()));
         }
         std::string error;
         if (!file_save(s / "t.txt", "new", error)) return error;
         if (fs::is_symlink(s / "t.txt")) return std::string("the file became a link");
         const std::string victim = expect_text(s / "victim.txt", "victim");
         return victim.empty() ? expect_text(s / "t.txt", "new") : victim;
     }},
    {"a link put at the temporary name while saving is not installed",
     [](const Scratch& s) {
         write_text(s / "victim.txt", "victim");
         write_text(s / "t.txt", "old");
         FileSaving saving;
         // Goes step by step instead of calling file_save, to be able to swap the temporary file
         // between its creation and the commit.
         std::string error;
         if (!file_save_begin(s / "t.txt", saving, error)) return error;
         const std::string planted = saving.temporary;
         must(unlink(planted.c_str()));
         must(symlink("victim.txt", planted.c_str()));
         if (!file_save_write(saving, "new", 3, error)) return error;
         if (file_save_commit(saving, error)) return std::string("committed over a planted link");
         // The failed commit must leave the link alone, since the save did not create it. The case
         // then removes it itself, so that it cannot count as a file left behind.
         if (!fs::is_symlink(planted)) return std::string("removed the link it did not make");
         must(unlink(planted.c_str()));
         if (error.find("was replaced by someone else") == std::string::npos) return "the reason is " + error;
         if (fs::is_symlink(s / "t.txt")) return std::string("the file became a link");
         const std::string victim = expect_text(s / "victim.txt", "victim");
         return victim.empty() ? expect_text(s / "t.txt", "old") : victim;
     }},
    {"a target that is a chain of links saves the file they name",
     [](const Scratch& s) {
         fs::create_directory(s / "real");
         write_text(s / "real/t.txt", "old");
         must(chmod((s / "real/t.txt").c_str(), 0640));
         // The chain is t.txt, then middle, then real/t.txt. Below, read_symlink resolves one step
         // only, so "middle" shows that the first link is untouched.
         must(symlink("real/t.txt", (s / "middle").c_str()));
         must(symlink("middle", (s / "t.txt").c_str()));
         std::string error;
         if (!file_save(s / "t.txt", "new", error)) return error;
         if (!fs::is_symlink(s / "t.txt") || fs::read_symlink(s / "t.txt") != "middle") return std::string("link replaced");
         if (mode_of(s / "real/t.txt") != 0640) return std::string("mode of the file named changed");
         if (!leftovers(s / "real", {"t.txt"}).empty()) return std::string("a temporary file left beside the file");
         return expect_text(s / "real/t.txt", "new");
     }},
    {"a link to a missing file is refused and creates nothing",
     [](const Scratch& s) {
         must(symlink("elsewhere.txt", (s / "t.txt").c_str()));
         const std::string refused = expect_refused(s / "t.txt", "t.txt: a link to a missing file (elsewhere.txt)");
         if (!refused.empty()) return refused;
         // Opening the dangling link with permission to create would have made elsewhere.txt, so
         // its absence is checked by its own name.
         return fs::exists(s / "elsewhere.txt") ? std::string("created the file the link names") : std::string();
     }},
    {"a file of two names is refused and both keep it",
     [](const Scratch& s) {
         write_text(s / "t.txt", "old");
         must(link((s / "t.txt").c_str(), (s / "other.txt").c_str()));
         const std::string refused = expect_refused(s / "t.txt", "t.txt: a file of 2 names (hard links): refused");
         if (!refused.empty()) return refused;
         struct stat status {};
         stat((s / "t.txt").c_str(), &status);
         // Renaming a new file over t.txt would leave other.txt alone on the old one, with a count
         // of 1. If stat fails the count stays 0 and is reported too.
         if (status.st_nlink != 2) return std::string("the names were parted");
         return expect_text(s / "other.txt", "old");
     }},
    {"a folder that cannot be written to gives the system's reason",
     [](const Scratch& s) {
         fs::create_directory(s / "locked");
         write_text(s / "locked/t.txt", "old");
         // 0555 still lets the child enter and list the folder but not create names in it.
         must(chmod((s / "locked").c_str(), 0555));
         const std::string refused = expect_refused(s / "locked/t.txt", "locked/t.txt: cannot write: Permission denied");
         // Given back before either outcome returns, because a user who is not root cannot delete
         // the contents of a folder without write permission.
         must(chmod((s / "locked").c_str(), 0755));
         return refused.empty() ? expect_text(s / "locked/t.txt", "old") : refused;
     }},
    {"a missing folder gives the system's reason",
     [](const Scratch& s) { return expect_refused(s / "none/t.txt", "none/t.txt: cannot write: No such file or directory"); }},
    {"a folder at the path gives the system's reason",
     [](const Scratch& s) {
         fs::create_directory(s / "t.txt");
         return expect_refused(s / "t.txt", "t.txt: cannot write: Is a directory");
     }},
    {"a link to a pipe, as /dev/stdout is, is written in place",
     [](const Scratch& s) {
         int pipe_ends[2];
         must(pipe(pipe_ends));
         must(symlink(("/proc/self/fd/" + std::to_string(pipe_ends[1])).c_str(), (s / "t.txt").c_str()));
         std::string error;
         if (!file_save(s / "t.txt", "new", error)) return error;
         // With the last write end closed, a save that wrote nothing makes the read return 0
         // instead of blocking. The three bytes fit in the pipe's buffer, so the save needed no
         // reader.
         close(pipe_ends[1]);
         char got[8] = {};
         const ssize_t length = read(pipe_ends[0], got, sizeof got);
         close(pipe_ends[0]);
         if (std::string(got, length > 0 ? static_cast<std::size_t>(length) : 0) != "new") return std::string("not in the pipe");
         return fs::is_symlink(s / "t.txt") ? std::string() : std::string("the link was replaced");
     }},
    {"a full device gives the system's reason",
     [](const Scratch&) {
         // Passes without a check where the system has no such device.
         if (!fs::is_character_file("/dev/full")) return std::string();
         return expect_refused("/dev/full", "/dev/full: cannot write: No space left on device");
     }},
};

}  // namespace

TEST(FileSave, EachCaseAsAUserWhoIsNotRoot) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        const std::string result = as_user([&] {
            const std::string problem = c.check(scratch);
            if (!problem.empty()) return problem;
            // Whatever happened, no temporary file stays behind.
            for (const std::string& name : leftovers(scratch.dir.path, {"t.txt", "victim.txt", "other.txt", "real",
                                                                        "middle", "locked", ".t.txt.panel", "t.txt.new",
                                                                        "t.txt.part", ".t.txt.swp", "t.txt~"})) {
                // The list above joins the names used by all the cases; of the others, those
                // containing ".save" count as temporary files.
                if (name.find(".save") != std::string::npos) return "left behind: " + name;
            }
            return std::string();
        });
        EXPECT_EQ(result, "");
    }
}

// Root may give a file back to its owner: a file of another user that root saves stays theirs.
TEST(FileSave, RootKeepsTheOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    Scratch scratch;
    const std::string path = scratch / "t.txt";
    write_text(path, "old");
    ASSERT_EQ(chown(path.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    std::string error;
    ASSERT_TRUE(file_save(path, "new", error)) << error;
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    // A replacement file created by root would belong to root, so these ids show that the owner
    // was carried over.
    EXPECT_EQ(status.st_uid, nobody);
    EXPECT_EQ(status.st_gid, nogroup);
    EXPECT_EQ(status.st_mode & 07777u, 0640u);
    EXPECT_EQ(read_text(path), "new");
}

// A disk that fills up part-way: the system's reason, the old file as it was, nothing left behind.
TEST(FileSave, AFullDiskKeepsTheOldFile) {
    Scratch scratch;
    const fs::path disk = scratch.dir.path / "disk";
    fs::create_directory(disk);
    // The user is tested first, so mount is tried only as root. Mode 0777 applies to the root of
    // the new file system and lets nobody create files there.
    if (geteuid() != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k,mode=0777") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";
    }
    const std::string path = (disk / "t.txt").string();
    write_text(path, "old");
    ASSERT_EQ(chown(path.c_str(), nobody, nogroup), 0);
    const std::string result = as_user([&] {
        std::string error;
        // 1 << 20 is 1048576 bytes, sixteen times the 65536 the disk holds, so the space runs out
        // during the save.
        if (file_save(path, std::string(1 << 20, 'x'), error)) return std::string("a megabyte saved on 64 KiB");
        if (error != path + ": cannot write: No space left on device") return "the reason is " + error;
        const std::string old = expect_text(path, "old");
        if (!old.empty()) return old;
        return leftovers(disk, {"t.txt"}).empty() ? std::string() : std::string("a temporary file left behind");
    });
    // Unmounted before the scratch folder goes out of scope, as a folder with a file system
    // mounted on it cannot be removed.
    umount(disk.c_str());
    EXPECT_EQ(result, "");
}
