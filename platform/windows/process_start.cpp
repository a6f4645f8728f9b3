#include "platform/process_start.h"

#include <SDL.h>
#include <windows.h>

#include <cstdio>

namespace {

bool has_output(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void platform_start_process() {
    // main() is ours (SDL_MAIN_HANDLED), not SDL's wrapper.
    SDL_SetMainReady();
    if (has_output(STD_OUTPUT_HANDLE)) return;  // a pipe or file given by whoever started us
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
}
