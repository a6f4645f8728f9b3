// Every tool for show authors at the edges of its command line, as one table: --help and -h print
// the usage on stdout with status 0; a usage mistake prints one line naming it and then the usage
// on stderr with status 2; neither reads nor writes a file, so an option-like word is never taken
// as one (zeppelund-show-music --help once wrote a 3.4 MB file named "--help").
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

struct Tool {
    const char* program;
    std::vector<std::pair<const char*, const char*>> mistakes;  // arguments, what the first line says
};

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs in an empty folder, which must stay empty; stderr is kept beside it.
ToolRun run_tool(const TempDir& scratch, const std::string& program, const std::string& arguments) {
    const fs::path folder = scratch.path / "work";
    fs::create_directories(folder);
    const std::string err_file = scratch / "stderr.txt";
    const CommandResult r = run_in_folder(folder, "'" + program + "' " + arguments + " 2>'" + err_file + "'");
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << program << " " << arguments << " left " << left.front();
    fs::remove_all(folder);
    return {r.status, r.output, read_text(err_file)};
}

}  // namespace

TEST(ToolEdges, HelpAndUsageMistakesAreAlike) {
    const Tool tools[] = {
        {ZEPPELUND_TIMELINE,
         {{"--bogus", "unknown option '--bogus'"},
          {"timeline.txt", "takes a TIMELINE.txt and an OUT_FOLDER"},
          {"--check", "--check takes one SHOW_FOLDER"},
          {"--check --reference", "--check takes one SHOW_FOLDER"},
          {"timeline.txt -o", "unknown option '-o'"},
          {"--tempo", "--tempo takes one MUSIC file"},
          {"--tempo song.ogg --timeline", "--tempo takes one MUSIC file"},
          {"--tempo song.ogg --bogus t.txt", "--tempo takes one MUSIC file"}}},
        {ZEPPELUND_TRACKS, {{"", "needs a SUBCOMMAND"}, {"dump --raw", "unknown option '--raw'"}}},
        {ZEPPELUND_CAPTURE,
         {{"--bogus out.mp4", "unknown option --bogus"}, {"--show --fps 1 out.mp4", "--show needs a value"}}},
        {ZEPPELUND_REHEARSE,
         {{"--bogus", "unknown option '--bogus'"},
          {"--show", "--show needs a value"},
          {"--timeline --at 2", "--timeline needs a value"},
          {"show", "takes no file: 'show'"}}},
        {ZEPPELUND_SCENE_SHEET,
         {{"--bogus out.png", "unknown option '--bogus'"},
          {"", "needs an OUTPUT.png"},
          {"--show --show-pictures", "--show needs a DIR"}}},
        {ZEPPELUND_SHOW_MUSIC, {{"--out", "unknown option '--out'"}, {"", "takes one OUTPUT.mp3"}}},
        {ZEPPELUND_SHOW_PICTURES, {{"-x", "unknown option '-x'"}, {"", "takes an OUT_FOLDER"}}},
        {ZEPPELUND_MESH_GENERATOR, {{"--bogus", "unknown option '--bogus'"}, {"", "takes one OUTPUT.cpp"}}},
        {SCRIPTS "/capture-show", {{"--show", "--show needs a DIR"}}},
        {SCRIPTS "/tempo-figures", {{"--bogus", "unknown argument '--bogus'"}, {"--build", "--build takes a folder"}}},
        {SCRIPTS "/setup", {{"--bogus", "unknown argument '--bogus'"}, {"web windows", "takes one of windows, figures, web"}}},
        {SCRIPTS "/show-contact-sheet",
         {{"--bogus", "unknown option '--bogus'"}, {"a.png b.png", "more than one OUTPUT.png"}}},
    };
    TempDir scratch("tool_edges");
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.program);
        const ToolRun help = run_tool(scratch, tool.program, "--help");
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        const ToolRun short_help = run_tool(scratch, tool.program, "-h");
        EXPECT_EQ(short_help.status, 0);
        EXPECT_EQ(short_help.out, help.out);
        for (const auto& [arguments, says] : tool.mistakes) {
            SCOPED_TRACE(arguments);
            const ToolRun mistake = run_tool(scratch, tool.program, arguments);
            EXPECT_EQ(mistake.status, 2);
            EXPECT_EQ(mistake.out, "");
            const std::size_t first_end = mistake.err.find('\n');
            ASSERT_NE(first_end, std::string::npos) << mistake.err;
            EXPECT_NE(mistake.err.substr(0, first_end).find(says), std::string::npos) << mistake.err;
            EXPECT_EQ(mistake.err.find("usage: ", first_end + 1), first_end + 1) << mistake.err;
        }
    }
}
