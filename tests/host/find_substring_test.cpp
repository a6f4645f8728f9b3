#include <gtest/gtest.h>

#include "host/host_surface.h"

// The strstr contract the probe relies on when it searches the extension list.
TEST(FindSubstring, StrstrContract) {
    struct Case {
        const char* text;
        const char* pattern;
        int expected_offset;  // -1: not found
    };
    const Case cases[] = {
        {"GLX_ARB_create_context GLX_ARB_multisample GLX_SGIS_multisample", "GLX_ARB_multisample", 23},
        {"GLX_ARB_multisample_ext", "GLX_ARB_multisample", 0},  // no notion of whole names
        {"GLX_SGIS_multisample", "GLX_ARB_multisample", -1},
        {"glx_arb_multisample", "GLX_ARB_multisample", -1},  // case-sensitive
        {"aaab", "aab", 1},                                  // a partial match restarts one byte on
        {"abc", "abcd", -1},                                 // pattern longer than what is left
        {"abc", "", 0},                                      // empty pattern: the text itself
        {"", "", 0},
        {"", "a", -1},
        {"xyz", "z", 2},
    };
    for (const Case& c : cases) {
        const char* found = find_substring(c.text, c.pattern);
        if (c.expected_offset < 0) {
            EXPECT_EQ(found, nullptr) << c.text << " / " << c.pattern;
        } else {
            EXPECT_EQ(found, c.text + c.expected_offset) << c.text << " / " << c.pattern;
        }
    }
}
