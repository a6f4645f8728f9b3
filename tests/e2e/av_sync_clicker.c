// The calibration player of scripts/measure-av-sync: plays clicks on the right channel of the
// default PulseAudio sink about every half second for the given number of seconds, and prints for
// each the CLOCK_MONOTONIC second at which the server says it reaches the sink and that latency in
// microseconds ("click T LATENCY"). The recording of the sink's monitor then maps its sample
// positions to monotonic time.
//   av-sync-clicker SECONDS
#include <pulse/error.h>
#include <pulse/simple.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

// 10 ms chunks; the clicks come 0.3 to 0.6 s apart, at pseudo-random gaps that never repeat as a
// pattern within a run, so that no shift of the recording by a whole number of gaps pairs the
// clicks as well as the true one does.
enum { rate = 44100, chunk = 441 };

static double monotonic_seconds(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 0.0;
    if (seconds <= 0.0) {
        fprintf(stderr, "usage: %s SECONDS\n", argv[0]);
        return 2;
    }
    const pa_sample_spec sample_format = {PA_SAMPLE_S16LE, rate, 2};
    // A server buffer long enough that a busy machine never lets it run dry (a gap would shift the
    // clicks against what was logged); the latency is measured after every click, whatever it is.
    pa_buffer_attr attr;
    memset(&attr, 0xff, sizeof attr);
    attr.tlength = (uint32_t)pa_usec_to_bytes(150000, &sample_format);
    int error = 0;
    pa_simple* stream = pa_simple_new(NULL, "av-sync-clicker", PA_STREAM_PLAYBACK, NULL, "calibration", &sample_format, NULL,
                                      &attr, &error);
    if (!stream) {
        fprintf(stderr, "av-sync-clicker: %s\n", pa_strerror(error));
        return 1;
    }
    short buffer[chunk * 2];
    const long total = (long)(seconds * rate / chunk);
    long next_click = 50;
    unsigned random_state = 1;
    for (long n = 0; n < total; ++n) {
        memset(buffer, 0, sizeof buffer);
        const int click = n == next_click;
        if (click) {
            random_state = random_state * 1103515245u + 12345u;
            next_click += 30 + (long)((random_state >> 16) % 31);
        }
        if (click)
            for (int i = 0; i < 44; ++i) buffer[2 * i + 1] = (short)(i % 2 ? -30000 : 30000);
        if (pa_simple_write(stream, buffer, sizeof buffer, &error) < 0) break;
        if (click) {
            const pa_usec_t latency = pa_simple_get_latency(stream, &error);
            // The latency is that of the chunk's last frame; the click is at its first.
            printf("click %.6f %lu\n", monotonic_seconds() + latency * 1e-6 - (double)chunk / rate, (unsigned long)latency);
            fflush(stdout);
        }
    }
    pa_simple_free(stream);
    return 0;
}
