/*
 * Resolves the running program's link under /proc and picks the installed data folder only when
 * its res/ exists, else the build's folders.
 */
#include "tools/tool_args/tool_paths.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

ToolDefaultShow tool_default_show(const char* build_folder, const char* build_timeline) {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // ZEPPELUND_DATA_FROM_BIN: the installed data folder relative to the installed bin/.
        const fs::path installed = (program.parent_path() / ZEPPELUND_DATA_FROM_BIN).lexically_normal();
        // A failed look-up gives false, so it falls back too.
        if (fs::is_directory(installed / "res", error))
            return {installed.string(), (installed / "timeline.txt").string()};
    }
    return {build_folder, build_timeline};
}
