// Preloaded into the show by scripts/measure-av-sync: logs, as lines of the file named by
// AV_SYNC_LOG, when each frame was presented and what the audio device was handed.
//   swap T G     the swap of a frame returned at CLOCK_MONOTONIC seconds T; G is the green of
//                the picture's centre pixel (read back from the back buffer just before the swap)
//   audio T N J  an audio callback handed N frames and returned at T; J is the first frame of
//                its buffer whose left channel is loud (a click), -1 when none is
// Measurement only: the audio line is written from SDL's audio thread, which the show itself
// would never do.
#define _GNU_SOURCE
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static int log_fd = -1;
static SDL_AudioCallback show_callback;

static double monotonic_seconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static int log_file(void) {
    if (log_fd < 0) {
        const char* path = getenv("AV_SYNC_LOG");
        log_fd = open(path ? path : "/dev/null", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    return log_fd;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
    static void (*real_swap)(SDL_Window*);
    if (!real_swap) real_swap = (void (*)(SDL_Window*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    unsigned char pixel[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    real_swap(window);
    dprintf(log_file(), "swap %.6f %d\n", monotonic_seconds(), pixel[1]);
}

static void logging_callback(void* userdata, Uint8* stream, int length) {
    show_callback(userdata, stream, length);
    const double now = monotonic_seconds();
    const Sint16* samples = (const Sint16*)stream;
    const int frames = length / 4;
    int loud = -1;
    for (int i = 0; i < frames && loud < 0; ++i)
        if (abs(samples[2 * i]) > 16000) loud = i;
    dprintf(log_file(), "audio %.6f %d %d\n", now, frames, loud);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes) {
    static SDL_AudioDeviceID (*real_open)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    if (!real_open) real_open = (SDL_AudioDeviceID(*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int))
        dlsym(RTLD_NEXT, "SDL_OpenAudioDevice");
    SDL_AudioSpec wrapped = *desired;
    show_callback = desired->callback;
    wrapped.callback = logging_callback;
    return real_open(device, iscapture, &wrapped, obtained, allowed_changes);
}
