// Runs the built track tool as an author would, in a temp directory.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "tests/support/in_temp_dir.h"
#include "timeline/track_file.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

float float_of(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::size_t count_lines(const std::string& text) {
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

class TrackTool : public InTempDir {
protected:
    // args are passed to the shell as written; stdout and stderr are captured unless redirected.
    ToolRun run(const std::string& args, const std::string& redirect_out = "out.txt") {
        const std::string command =
            std::string("'") + TRACK_TOOL + "' " + args + " >" + redirect_out + " 2>err.txt";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw)) << command;  // a signal means a crash
        return {WEXITSTATUS(raw), read_text("out.txt"), read_text("err.txt")};
    }
};

// dump then build gives back every well-formed file byte for byte, and files the reader loads
// with unknown types too.
TEST_F(TrackTool, DumpThenBuildReproducesTheFile) {
    std::vector<Keyframe> many;
    for (std::int32_t i = 0; i < 2000; ++i) {
        many.push_back({i * 5 - 5000, static_cast<float>(i) / 7.0f, i % 4});
    }
    const std::vector<std::vector<Keyframe>> tracks = {
        {},
        {{0, 0.0f, 1}, {20, 1.0f, 0}},
        {{std::numeric_limits<std::int32_t>::min(), -0.0f, 2},
         {-1, float_of(0x00000001u), 3},
         {0, float_of(0x7F7FFFFFu), 0},
         {1, float_of(0xFF800000u), 1},
         {2, float_of(0x7FC00000u), 2},
         {3, float_of(0xFFC00000u), 3},
         {4, float_of(0x7F800001u), 0},
         {5, float_of(0xFFBFFFFFu), 1},
         {6, 0.1f, 2},
         {std::numeric_limits<std::int32_t>::max(), 3.4e-38f, 3}},
        many,
        {{0, 1.0f, 7}, {1, 2.0f, -1}, {2, 3.0f, -128}, {3, 4.0f, 127}},
    };
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const std::vector<std::uint8_t> bytes = encode_track_file(tracks[i]);
        ASSERT_TRUE(write_bytes("a.track", bytes));
        const ToolRun dump = run("dump a.track", "a.txt");
        ASSERT_EQ(dump.status, 0) << "track " << i << ": " << dump.err;
        const ToolRun build = run("build a.txt b.track");
        ASSERT_EQ(build.status, 0) << "track " << i << ": " << build.err;
        EXPECT_EQ(read_bytes("b.track"), bytes) << "track " << i << "\n" << read_text("a.txt");
    }
    ASSERT_TRUE(write_bytes("a.track", encode_track_file(tracks[1])));
    EXPECT_EQ(run("dump a.track").out, "# row value interpolation\n0 0 linear\n20 1 hold\n");
}

TEST_F(TrackTool, BuildReadsCommentsBlankLinesWordsAndNumbers) {
    ASSERT_TRUE(write_text("show.txt",
               "# the opening\n"
               "\n"
               "  -10\t0.5   hold   # a comment after a key\r\n"
               "0 1e2 linear\n"
               "5 -2.25 smooth\n"
               "   \n"
               "6 +0.125 ease-in\n"
               "7 nan(0x1) 3\n"
               "8 -inf -1\n"
               "9 1 0"));  // no line break at the end
    const ToolRun build = run("build show.txt out.track");
    ASSERT_EQ(build.status, 0) << build.err;
    const std::vector<Keyframe> expected = {{-10, 0.5f, 0},
                                            {0, 100.0f, 1},
                                            {5, -2.25f, 2},
                                            {6, 0.125f, 3},
                                            {7, float_of(0x7F800001u), 3},
                                            {8, -std::numeric_limits<float>::infinity(), -1},
                                            {9, 1.0f, 0}};
    EXPECT_EQ(read_bytes("out.track"), encode_track_file(expected));
}

// The timeline text's spelling of an interpolation is read too; dump writes the tool's own word.
TEST_F(TrackTool, BuildReadsTheOtherSpellingOfEaseIn) {
    ASSERT_TRUE(write_text("t.txt", "0 1 easein\n4 2 hold\n"));
    ASSERT_EQ(run("build t.txt out.track").status, 0);
    EXPECT_EQ(read_bytes("out.track"), encode_track_file(std::vector<Keyframe>{{0, 1.0f, 3}, {4, 2.0f, 0}}));
    EXPECT_EQ(run("dump out.track").out, "# row value interpolation\n0 1 ease-in\n4 2 hold\n");
}

// Text errors name the file and line, exit 1, and leave no output file behind.
TEST_F(TrackTool, BuildNamesTheLineOfATextError) {
    const std::pair<std::string, std::string> cases[] = {
        {"0 1 hold\n5 2\n", "t.txt:2: expected 'row value interpolation', found 2 field(s)"},
        {"0 1 hold extra\n", "t.txt:1: unexpected 'extra' after the interpolation"},
        {"1.5 1 hold\n", "t.txt:1: row '1.5' is not a whole number"},
        {"2147483648 1 hold\n", "t.txt:1: row '2147483648' is not a whole number"},
        {"0 abc hold\n", "t.txt:1: value 'abc' is not a float"},
        {"0 1e39 hold\n", "t.txt:1: value '1e39' is not a float"},
        {"0 nan(0x800000) hold\n", "t.txt:1: value 'nan(0x800000)' is not a float"},
        {"0 1 Hold\n", "t.txt:1: interpolation 'Hold' is not hold, linear, smooth, ease-in"},
        {"0 1 128\n", "t.txt:1: interpolation '128' is not hold"},
        {"# keys\n10 1 hold\n\n10 2 hold\n",
         "t.txt:4: row 10 does not come after row 10 on line 2"},
        {"10 1 hold\n9 2 hold\n", "t.txt:2: row 9 does not come after row 10 on line 1"},
        {std::string("0 1 hold\n\0\n", 11), "t.txt:2: a NUL byte"},
    };
    for (const auto& [text, message] : cases) {
        ASSERT_TRUE(write_text("t.txt", text));
        const ToolRun build = run("build t.txt out.track");
        EXPECT_EQ(build.status, 1) << text;
        EXPECT_EQ(build.err.substr(0, message.size()), message) << text;
        EXPECT_EQ(count_lines(build.err), 1u) << build.err;
        EXPECT_FALSE(std::filesystem::exists("out.track")) << text;
    }
}

TEST_F(TrackTool, CheckNamesEachBadFileAndItsFault) {
    ASSERT_TRUE(write_bytes("sync_scene.track", encode_track_file(std::vector<Keyframe>{
                                       {10, 0, 0}, {20, 0, 0}, {40, 0, 0}, {40, 0, 0}})));
    ASSERT_TRUE(write_bytes("good.track", encode_track_file(std::vector<Keyframe>{{0, 1.0f, 1}})));
    ASSERT_TRUE(write_bytes("short.track", std::vector<std::uint8_t>{1, 0}));

    const ToolRun good = run("check good.track");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "");
    const ToolRun bad = run("check sync_scene.track good.track short.track missing.track");
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out,
              "sync_scene.track: key 3 at byte 31: row 40 does not come after row 40\n"
              "short.track: file of 2 bytes is shorter than its 4-byte key count\n");
    EXPECT_EQ(bad.err.rfind("missing.track: cannot open", 0), 0u) << bad.err;
}

// eval goes through the show's reader: a missing or refused file is an empty track.
TEST_F(TrackTool, EvalPrintsTheShowsValues) {
    ASSERT_TRUE(write_bytes("f.track", encode_track_file(
                              std::vector<Keyframe>{{0, 5.0f, 1}, {10, 15.0f, 2}, {20, 0.1f, 0}})));
    ASSERT_TRUE(write_bytes("bad.track", std::vector<std::uint8_t>{9, 0, 0, 0, 1}));
    const ToolRun values = run("eval f.track -0.5 0 2.5 12.25 20 1e300");
    EXPECT_EQ(values.status, 0) << values.err;
    EXPECT_EQ(values.out, "5\n5\n7.5\n13.0765028\n0.100000001\n0.100000001\n");
    EXPECT_EQ(values.err, "");
    for (const char* file : {"missing.track", "bad.track", "res"}) {
        const ToolRun empty = run(std::string("eval ") + file + " -3 7.5");
        EXPECT_EQ(empty.status, 0) << file;
        EXPECT_EQ(empty.out, "0\n0\n") << file;
        EXPECT_EQ(count_lines(empty.err), 1u) << empty.err;
    }
}

// Wrong arguments and unreadable or unwritable files: one line on stderr, a non-zero exit.
TEST_F(TrackTool, ErrorsAreOneLineAndANonZeroExit) {
    ASSERT_TRUE(write_bytes("good.track", encode_track_file(std::vector<Keyframe>{{0, 1.0f, 1}})));
    ASSERT_TRUE(write_bytes("bad.track", std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    ASSERT_TRUE(write_text("t.txt", "0 1 hold\n"));
    struct Case {
        std::string args;
        int status;
        std::string err_start;
    };
    const Case cases[] = {
        {"", 2, "usage: zeppelund-tracks"},
        {"frobnicate", 2, "zeppelund-tracks: unknown subcommand 'frobnicate'"},
        {"help frobnicate", 2, "zeppelund-tracks help: no subcommand 'frobnicate'"},
        {"dump", 2, "zeppelund-tracks dump: takes exactly one FILE"},
        {"dump good.track good.track", 2, "zeppelund-tracks dump: takes exactly one FILE"},
        {"dump missing.track", 1, "missing.track: cannot open: No such file or directory"},
        {"dump res", 1, "res: cannot read: Is a directory"},
        {"dump bad.track", 1, "bad.track: byte 0: key count -1 is negative"},
        {"build t.txt", 2, "zeppelund-tracks build: takes a TEXT file and an OUT file"},
        {"build missing.txt out.track", 1, "missing.txt: cannot open"},
        {"build t.txt no/such/dir/out.track", 1, "no/such/dir/out.track: cannot write"},
        {"build t.txt res", 1, "res: cannot write"},
        {"check", 2, "zeppelund-tracks check: needs at least one FILE"},
        {"eval good.track", 2, "zeppelund-tracks eval: needs a FILE and at least one ROW"},
        {"eval good.track 1 abc", 2, "zeppelund-tracks eval: ROW 'abc' is not a number"},
        {"eval good.track 12x", 2, "zeppelund-tracks eval: ROW '12x' is not a number"},
    };
    for (const Case& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start) << c.args << ": " << r.err;
        if (!c.args.empty()) {
            EXPECT_EQ(count_lines(r.err), 1u) << c.args << ": " << r.err;
        }
    }
    if (std::filesystem::exists("/dev/full")) {
        const ToolRun full = run("dump good.track", "/dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err.rfind("dump: cannot write the output", 0), 0u) << full.err;
    }
}

TEST_F(TrackTool, HelpDescribesEverySubcommand) {
    const ToolRun help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* usage : {"dump FILE", "build TEXT OUT", "check FILE...", "eval FILE ROW..."}) {
        EXPECT_NE(help.out.find(usage), std::string::npos) << usage;
        const std::string name = std::string(usage).substr(0, std::string(usage).find(' '));
        for (const std::string& args : {"help " + name, name + " --help"}) {
            const ToolRun one = run(args);
            EXPECT_EQ(one.status, 0) << args;
            EXPECT_EQ(one.out.rfind(std::string("usage: zeppelund-tracks ") + usage + "\n", 0), 0u)
                << one.out;
        }
    }
}
