// The edges of what authors write, as the timeline compiler meets them: a word echoed in a
// message is quoted by one helper (control bytes and bytes that are not UTF-8 escaped, a long word
// cut after 80 characters), and a byte-order mark at the start of the text is no word at all.
#include <gtest/gtest.h>

#include <string>

#include "timeline/track_file.h"
#include "tools/show_timeline/name_hint.h"
#include "tools/show_timeline/timeline_compiler.h"

TEST(QuotedWord, EscapesWhatIsNotPrintableAndCutsLongWords) {
    const std::pair<std::string, std::string> cases[] = {
        {"slide_x", "'slide_x'"},
        {"", "''"},
        {std::string("a\0b", 3), "'a\\0b'"},
        {"a\tb\rc\nd", "'a\\tb\\rc\\nd'"},
        {"\x1b[31mred", "'\\x1B[31mred'"},
        {"back\\slash", "'back\\\\slash'"},
        {"\x7f", "'\\x7F'"},
        {"gr\xc3\xbc\xc3\x9f", "'gr\xc3\xbc\xc3\x9f'"},             // UTF-8 stays as it is
        {"\xe2\x82\xac", "'\xe2\x82\xac'"},                            // three bytes
        {"\xf0\x9f\x8e\xb5", "'\xf0\x9f\x8e\xb5'"},                    // four bytes
        {"\xc2\x9b" "2J", "'\\xC2\\x9B2J'"},                           // a C1 control (CSI)
        {"\xff\xfe", "'\\xFF\\xFE'"},                                  // not UTF-8
        {"\xc0\xaf", "'\\xC0\\xAF'"},                                  // an overlong '/'
        {"\xed\xa0\x80", "'\\xED\\xA0\\x80'"},                         // a surrogate
        {"\xe2\x82", "'\\xE2\\x82'"},                                  // cut short
        {std::string(80, 'a'), "'" + std::string(80, 'a') + "'"},
        {std::string(81, 'a'), "'" + std::string(80, 'a') + "\u2026' (81 bytes)"},
        {std::string(1 << 20, '\0'), "'" + [] {
             std::string escaped;
             for (int i = 0; i < 80; ++i) escaped += "\\0";
             return escaped;
         }() + "\u2026' (1048576 bytes)"},
        // Characters, not bytes, are counted: 80 two-byte letters are not cut.
        {[] {
             std::string word;
             for (int i = 0; i < 80; ++i) word += "\xc3\xbc";
             return word;
         }(),
         [] {
             std::string quoted = "'";
             for (int i = 0; i < 80; ++i) quoted += "\xc3\xbc";
             return quoted + "'";
         }()},
    };
    for (const auto& [word, quoted] : cases) EXPECT_EQ(quoted_word(word), quoted);
}

TEST(TimelineEdges, AByteOrderMarkIsSkippedAndWordsAreQuotedSafely) {
    const std::string text = "tempo 8 4\nscene 3 at 0\n0 slide_brightness 1\nend at 1\n";
    CompiledTimeline plain, marked;
    TimelineMessage error;
    ASSERT_TRUE(compile_timeline(text, plain, error)) << error.text;
    ASSERT_TRUE(compile_timeline("\xEF\xBB\xBF" + text, marked, error)) << error.text;
    for (std::size_t i = 0; i < plain.tracks.size(); ++i) {
        EXPECT_EQ(encode_track_file(marked.tracks[i]), encode_track_file(plain.tracks[i])) << i;
    }

    const std::pair<std::string, std::string> cases[] = {
        {"tempo 8 4\nscene 3 at 0\n0 slide_brightness 1 li" + std::string(1, '\0') + "near\n", "line 3: 'li\\0near' is not a shape"},
        {"tempo 8 4\nscene 3 at 0\n0 sl\x1b]0;owned\x07ide 1\n", "line 3: 'sl\\x1B]0;owned\\x07ide' is no parameter"},
        {"tempo 8 4\nscene 3 at 0\n0 slide_brightness " + std::string(1 << 20, '9') + "x\n",
         "line 3: '" + std::string(80, '9') + "\u2026' (1048577 bytes) is not a number"},
    };
    for (const auto& [source, message] : cases) {
        SCOPED_TRACE(message.substr(0, 40));
        CompiledTimeline timeline;
        EXPECT_FALSE(compile_timeline(source, timeline, error));
        const std::string said = timeline_message_text(error);
        EXPECT_EQ(said.substr(0, message.size()), message) << said.substr(0, 300);
        EXPECT_LT(said.size(), 400u);
        EXPECT_EQ(said.find('\0'), std::string::npos);
    }
}
