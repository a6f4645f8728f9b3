#include "tests/support/test_files.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/file_read.h"
#include "timeline/track_catalogue.h"
#include "timeline/track_file.h"

namespace fs = std::filesystem;

namespace {

// Every temporary folder of a process lies in one folder of its own, which the process that made
// it removes at its end. A death test's child (which gtest starts by running the test again up to
// the statement that is to end it) finds that folder in its environment and makes its own copies
// there: it ends without running destructors, and what it made goes with the parent's folder.
constexpr char scratch_variable[] = "ZEPPELUND_TEST_SCRATCH";

struct ScratchRoot {
    fs::path path;
    pid_t owner = 0;  // a forked child that ends normally leaves the folder to the process that made it
    ScratchRoot() {
        if (const char* inherited = std::getenv(scratch_variable); inherited != nullptr && fs::is_directory(inherited)) {
            path = inherited;
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "zeppelund-tests-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        // Open to all, as the temporary directory is, for the tests that run commands as another user.
        chmod(pattern.c_str(), 0755);
        path = pattern;
        owner = getpid();
        setenv(scratch_variable, pattern.c_str(), 1);
    }
    ~ScratchRoot() {
        std::error_code ignored;
        if (owner == getpid()) fs::remove_all(path, ignored);
    }
};

fs::path scratch_root() {
    static const ScratchRoot root;
    return root.path.empty() ? fs::temp_directory_path() : root.path;
}

}  // namespace

fs::path make_temp_folder(const std::string& label) {
    std::string pattern = (scratch_root() / ("zeppelund-" + label + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
}

fs::path make_show_folder(const std::string& label) {
    const fs::path folder = make_temp_folder(label);
    if (!folder.empty()) fs::create_directories(folder / "res");
    return folder;
}

bool write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code ignored;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

bool make_named_pipe(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    return mkfifo(path.c_str(), 0600) == 0;
}

bool write_text(const fs::path& path, std::string_view text) {
    return write_bytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::string why;
    // A failed read gives the same empty vector as an empty file; the reason is dropped.
    return file_read_whole(path.c_str(), why).value_or(std::vector<std::uint8_t>{});
}

std::string read_text(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool write_track(const fs::path& folder, const std::string& name, std::span<const Keyframe> keys) {
    const std::string file = std::string(track_set_name) + "_" + name + ".track";
    return write_bytes(folder / "res" / file, encode_track_file(keys));
}

CommandResult run_in_folder(const fs::path& folder, const std::string& command) {
    const std::string full = "cd '" + folder.string() + "' && " + command;
    const auto start = std::chrono::steady_clock::now();
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return {-1, {}, 0.0};
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose waits for the shell, so it comes after the output is drained and before the clock is
    // read.
    const int raw = pclose(pipe);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A shell ended by a signal has no exit status and also counts as -1.
    const int status = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    return {status, output, elapsed};
}

void cap_address_space_above_use(rlim_t headroom) {
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) std::_Exit(2);
    std::fclose(statm);
    // The first statm field is the total size in pages: 1000 pages of 4096 bytes give 4,096,000
    // bytes plus headroom.
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(3);
}
