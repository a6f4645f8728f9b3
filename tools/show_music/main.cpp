// zeppelund-show-music: renders the default show's score and writes it as an MP3 file.
// Usage: zeppelund-show-music OUTPUT.mp3. Prints the length, the peak and the times taken.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/file_save.h"
#include "show/score.h"
#include "tools/show_music/mp3_encode.h"
#include "tools/tool_args/tool_args.h"

// Renders the default show's score into interleaved 16-bit stereo samples, encodes them in memory
// at 192 kbit/s and saves the bytes under the one operand. A failed encode or save prints its
// reason and returns 1. The figures on stdout come last, so they appear only once the file is
// saved.
int main(int argc, char** argv) {
    const ToolCommandLine line{"zeppelund-show-music", {"OUTPUT.mp3"}, {}, "renders the default show's music\n"};
    std::vector<std::string> operands;
    if (const std::optional<int> status = tool_read_command_line(line, argc, argv, operands)) return *status;
    if (operands.size() != 1) return tool_usage_mistake(line, "takes one OUTPUT.mp3");
    using clock = std::chrono::steady_clock;
    const auto begin = clock::now();
    const std::vector<std::int16_t> pcm = render_show_music();
    const auto rendered = clock::now();

    std::string error;
    const auto mp3 = mp3_encode_stereo(pcm, show_music_rate, 192, error);
    if (!mp3) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    // Taken before the save, so the time spent writing the file is in neither printed figure.
    const auto encoded = clock::now();

    if (!file_save(operands[0], std::string_view(reinterpret_cast<const char*>(mp3->data()), mp3->size()), error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    // The largest absolute value over both channels, on the 16-bit scale; it is held in int
    // because -32768 counts as 32768, which an int16_t cannot hold.
    int peak = 0;
    for (std::int16_t v : pcm) peak = std::max(peak, std::abs(static_cast<int>(v)));
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("music: %lld frames (%.1f s), peak %d, rendered in %.0f ms, encoded in %.0f ms, %zu bytes\n",
                static_cast<long long>(pcm.size() / 2), static_cast<double>(pcm.size() / 2) / show_music_rate,
                peak, ms(rendered - begin), ms(encoded - rendered), mp3->size());
    return 0;
}
