#include "tools/tool_args/tool_args.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

bool tool_wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

int tool_help(const ToolUsage& tool) {
    std::fputs(tool.usage, stdout);
    return 0;
}

int tool_usage_mistake(const ToolUsage& tool, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n%s", tool.tool, what.c_str(), tool.usage);
    return 2;
}

int tool_output_status(const ToolUsage& tool, int status) {
    // errno still holds why the failed write failed: nothing since has set it.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "%s: cannot write the output: %s\n", tool.tool, std::strerror(errno != 0 ? errno : EIO));
    return 1;
}

bool tool_is_option(const char* word) {
    return word[0] == '-' && word[1] != '\0' && !(word[1] >= '0' && word[1] <= '9') && word[1] != '.';
}

const char* tool_option_value(int argc, char** argv, int& i) {
    if (i + 1 >= argc || tool_is_option(argv[i + 1])) return nullptr;
    return argv[++i];
}

bool tool_parse_size(std::string_view text, int& width, int& height) {
    // Digits only: from_chars alone would take a leading '-'.
    const auto digits = [](std::string_view part, int& out) {
        if (part.empty() || part[0] < '0' || part[0] > '9') return false;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), out);
        return ec == std::errc() && end == part.data() + part.size();
    };
    const std::size_t x = text.find('x');
    return x != std::string_view::npos && digits(text.substr(0, x), width) && digits(text.substr(x + 1), height);
}
