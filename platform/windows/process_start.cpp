#include "platform/process_start.h"

#include <SDL.h>
#include <windows.h>
// After windows.h, whose declarations it uses.
#include <shellapi.h>

#include <cstdio>

namespace {

// Whether the stream already goes somewhere: a file, a pipe or a console given by whoever
// started us.
bool has_output(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// Points the stream at the console attached now. A failed reopen closes the stream, so it is
// pointed at the null device instead: writes to it then go nowhere rather than to a closed stream.
void reopen_on_console(std::FILE* stream) {
    if (std::freopen("CONOUT$", "w", stream) == nullptr) std::freopen("NUL", "w", stream);
}

}  // namespace

void platform_start_process() {
    // main() is ours (SDL_MAIN_HANDLED), not SDL's wrapper.
    SDL_SetMainReady();
    // Each stream on its own: `zeppelund.exe 2>errors.txt` keeps its file for stderr while stdout
    // goes to the console it was started from.
    const bool stdout_given = has_output(STD_OUTPUT_HANDLE);
    const bool stderr_given = has_output(STD_ERROR_HANDLE);
    if (stdout_given && stderr_given) return;
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started without a console: nowhere to write
    if (!stdout_given) reopen_on_console(stdout);
    if (!stderr_given) reopen_on_console(stderr);
}

std::vector<std::string> platform_arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv, argv + argc};  // the C runtime's reading, ANSI, is all there is
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
        if (length > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), length, nullptr, nullptr);
        if (!argument.empty()) argument.pop_back();  // the terminator the count included
        arguments.push_back(std::move(argument));
    }
    LocalFree(wide);
    return arguments;
}
