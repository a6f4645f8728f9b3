// Every tool for show authors and every script at the edges of its command line, as one table: --help and -h print
// the usage on stdout with status 0; a usage mistake prints one line naming it and then the usage
// on stderr with status 2 (a number out of its range names the range); neither reads nor writes a
// file, so an option-like word is never taken as one (zeppelund-show-music --help once wrote a
// 3.4 MB file named "--help"). A tool's option takes its value after '=' as it does in the next
// word.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace fs = std::filesystem;

namespace {

// One row of the table: a program and what it must do with given command lines. The argument
// strings are shell text, so one string can hold several words, and an empty string runs the
// program with no words at all.
struct Tool {
    // Handed to the shell in single quotes by run_tool. It is either a program's own macro or
    // SCRIPTS joined to a name, which works by literal concatenation and so needs SCRIPTS to be a
    // string literal.
    const char* program;
    // The second string is a fragment looked for inside the first line of stderr, not the whole
    // line, so a row can leave out the program's name and the end of a long message.
    std::vector<std::pair<const char*, const char*>> mistakes;  // arguments, what the first line says
    // Arguments with "--opt=value", and the same with "--opt value": the same status and output.
    std::vector<std::pair<const char*, const char*>> alike = {};
};

// What one run gave back. Because stderr goes to its own file, out holds none of it, and a message
// printed on the wrong stream shows up in a comparison.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Runs in an empty folder, which must stay empty; stderr is kept beside it.
ToolRun run_tool(const TempDir& scratch, const std::string& program, const std::string& arguments) {
    // The stderr file lives one level up, in the scratch folder itself; inside this folder it
    // would count as a file the tool had left behind.
    const fs::path folder = scratch.path / "work";
    fs::create_directories(folder);
    const std::string err_file = scratch / "stderr.txt";
    // The program and the stderr path are quoted, but the arguments are not: the shell must split
    // them into words, and a caller may put a redirection of stdout among them. The stderr
    // redirection comes last and truncates the file, so each run reads back its own messages.
    const CommandResult r = run_in_folder(folder, "'" + program + "' " + arguments + " 2>'" + err_file + "'");
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) left.push_back(entry.path().string());
    // The message is built when the check fails, that is when the list has an entry, so front() is
    // not reached on an empty list. EXPECT is used because ASSERT returns without a value and
    // cannot stand in a function that returns a ToolRun.
    EXPECT_TRUE(left.empty()) << program << " " << arguments << " left " << left.front();
    // Removing the folder, together with creating it at the start, gives the next run an empty
    // one, so a stray file is blamed on the run that wrote it and not on those after it.
    fs::remove_all(folder);
    return {r.status, r.output, read_text(err_file)};
}

}  // namespace

// Each row goes through the same steps: --help, -h, its mistakes one by one, then its pairs of
// spellings. A new tool or script is covered by adding a row.
TEST(ToolEdges, HelpAndUsageMistakesAreAlike) {
    // A row holds the program, its mistakes and, where it has any, its pairs of spellings. An
    // option followed by an option-like word counts as lacking its value ("--show --fps 1" says
    // --show needs a value), while "--from -1" takes -1 as the value and refuses it by range. A
    // value joined with '=' is reported with a space: "--samples=65" gives "--samples 65: expected
    // ...".
    const Tool tools[] = {
        {ZEPPELUND_TIMELINE,
         {{"--bogus", "unknown option '--bogus'"},
          {"timeline.txt", "takes a TIMELINE.txt and an OUT_FOLDER"},
          {"--check", "--check needs a value"},
          {"--check --reference", "--check needs a value"},
          {"--check show extra", "--check takes one SHOW_FOLDER"},
          {"--check show --update show", "give one of --check, --update, --tempo and --reference"},
          {"--reference=yes", "--reference takes no value"},
          {"--timeline t.txt a b", "--timeline goes with --check or --tempo"},
          {"timeline.txt -o", "unknown option '-o'"},
          {"--tempo", "--tempo needs a value"},
          {"--tempo song.ogg --timeline", "--timeline needs a value"},
          {"--tempo song.ogg --bogus t.txt", "unknown option '--bogus'"}},
         {{"--check=show extra", "--check show extra"}, {"--tempo=a.ogg --timeline=t.txt b", "--tempo a.ogg --timeline t.txt b"}}},
        {ZEPPELUND_TRACKS,
         {{"", "needs a SUBCOMMAND"},
          {"--bogus", "unknown option '--bogus'"},
          {"dump --raw", "unknown option '--raw'"},
          {"plot --size 0x5 -o a.png a.track", "--size 0x5: expected WxH from 1x1 to 8192x8192"},
          {"plot --bpm=-3 -o a.png a.track", "--bpm -3: expected beats a minute above 0 and up to 100000"}},
         {{"plot --bpm=120 --timeline=t.txt -o=a.png a.track", "plot --bpm 120 --timeline t.txt -o a.png a.track"},
          {"plot --from=2 --to=1 -o a.png a.track", "plot --from 2 --to 1 -o a.png a.track"}}},
        {ZEPPELUND_CAPTURE,
         {{"--bogus out.mp4", "unknown option '--bogus'"},
          {"--show --fps 1 out.mp4", "--show needs a value"},
          {"--fps 241 out.mp4", "--fps 241: expected a whole number from 1 to 240"},
          {"--samples=65 out.mp4", "--samples 65: expected a whole number from 0 to 64"},
          {"--size=800x6 out.mp4", "--size 800x6: expected WxH from 16x16 to 8192x8192"},
          {"--from -1 out.mp4", "--from -1: expected seconds, 0 or more"},
          {"--stats=yes out.mp4", "--stats takes no value"},
          {"join --from=x a.mp4 b.mp4", "--from x: expected seconds, 0 or more"},
          {"--check-arguments --bogus out.mp4", "unknown option '--bogus'"}},
         {{"--fps=30 --size=800x600 --to=2 out.avi", "--fps 30 --size 800x600 --to 2 out.avi"},
          {"--check-arguments --fps=30 --from=1.5 out.mp4", "--check-arguments --fps 30 --from 1.5 out.mp4"},
          {"join --show=dir --from=1 out.avi seg.mp4", "join --show dir --from 1 out.avi seg.mp4"}}},
        {ZEPPELUND_REHEARSE,
         {{"--bogus", "unknown option '--bogus'"},
          {"--show", "--show needs a value"},
          {"--timeline --at 2", "--timeline needs a value"},
          {"--window 10x10", "--window 10x10: expected WxH from 64x36 to 16384x16384"},
          {"--at=x", "--at x: expected a bar, 0 or more"},
          {"show", "takes no file: 'show'"}},
         {{"--window=800x600 --at=4 show", "--window 800x600 --at 4 show"}, {"--show=a --paused b", "--show a --paused b"}}},
        {ZEPPELUND_SCENE_SHEET,
         {{"--bogus out.png", "unknown option '--bogus'"},
          {"", "needs an OUTPUT.png"},
          {"--frame-times out.png", "--frame-times takes nothing more"},
          {"--show --show-pictures", "--show needs a value"}},
         {{"--show=dir a.png b.png", "--show dir a.png b.png"}}},
        {ZEPPELUND_SHOW_MUSIC, {{"--out", "unknown option '--out'"}, {"--out=a.mp3", "unknown option '--out'"}, {"", "takes one OUTPUT.mp3"}}},
        {ZEPPELUND_SHOW_PICTURES, {{"-x", "unknown option '-x'"}, {"", "takes an OUT_FOLDER"}}},
        {ZEPPELUND_MESH_GENERATOR, {{"--bogus", "unknown option '--bogus'"}, {"", "takes one OUTPUT.cpp"}}},
        {ZEPPELUND_MUSIC_TRIM, {{"--bogus", "unknown option '--bogus'"}, {"show", "takes a SHOW_FOLDER and an OUT_FOLDER"}}},
        // Every script, which must not start building, installing or serving on --help or a mistake.
        // The capture reads the options it is given before anything is built.
        {SCRIPTS "/capture-show",
         {{"--show", "--show needs a DIR"}, {"--bogus", "unknown option '--bogus'"}, {"--fps 0", "--fps 0: expected a whole number"}}},
        {SCRIPTS "/tempo-figures",
         {{"--bogus", "unknown option '--bogus'"}, {"--build", "--build needs a DIR"}, {"songs", "takes no words: 'songs'"}}},
        {SCRIPTS "/show-contact-sheet",
         {{"--bogus", "unknown option '--bogus'"}, {"a.png b.png", "more than one OUTPUT.png"}}},
        {SCRIPTS "/release",
         {{"--bogus", "unknown option '--bogus'"}, {"--show", "--show needs a value"}, {"dist", "takes no file: 'dist'"},
          {"--video --built", "--video and --built do not go together"}}},
        {SCRIPTS "/build-windows", {{"--bogus", "unknown option '--bogus'"}, {"--show --video", "--show needs a DIR"}}},
        {SCRIPTS "/build-web", {{"--bogus", "unknown option '--bogus'"}, {"--out", "--out needs a value"}}},
        {SCRIPTS "/package-deb", {{"--bogus", "unknown option '--bogus'"}, {"--out", "--out needs a DIR"}}},
        {SCRIPTS "/build", {{"--bogus", "unknown option '--bogus'"}, {"all", "takes no arguments: 'all'"}}},
        {SCRIPTS "/run", {{"--bogus", "unknown option '--bogus'"}, {"show", "takes no arguments: 'show'"}}},
        {SCRIPTS "/test", {{"--bogus", "unknown option '--bogus'"}, {"all", "takes no arguments: 'all'"}}},
        {SCRIPTS "/test-web", {{"--bogus", "unknown option '--bogus'"}}},
        {SCRIPTS "/test-windows", {{"--bogus", "unknown option '--bogus'"}, {"all", "takes no arguments: 'all'"}}},
        {SCRIPTS "/windows-deps", {{"--bogus", "unknown option '--bogus'"}}},
        {SCRIPTS "/web-deps", {{"--bogus", "unknown option '--bogus'"}}},
        {SCRIPTS "/test-sanitizers", {{"--bogus", "unknown option '--bogus'"}, {"asan msan", "no part 'msan'"}}},
        {SCRIPTS "/setup",
         {{"--bogus", "unknown option '--bogus'"}, {"linux", "no build 'linux'"}, {"web windows", "takes one word at most"}}},
        {SCRIPTS "/serve-web", {{"--bogus", "unknown option '--bogus'"}, {"--port x", "--port x: expected a whole number"}}},
        {SCRIPTS "/slurm-local",
         {{"--bogus", "unknown option '--bogus'"}, {"", "takes start or stop"}, {"restart", "no command 'restart'"}}},
        {SCRIPTS "/test-repeat", {{"--bogus", "unknown option '--bogus'"}, {"--runs x", "--runs x: expected a whole number"}}},
        {SCRIPTS "/fuzz-campaign",
         {{"--bogus", "unknown option '--bogus'"}, {"--minutes x", "--minutes x: expected a whole number"},
          {"--minutes 0", "--minutes must be at least 1"}, {"corpus", "takes no file: 'corpus'"}}},
        {SCRIPTS "/capture-figures", {{"--bogus", "unknown option '--bogus'"}, {"--runs", "--runs needs a number"}}},
        {SCRIPTS "/capture-farm-figures",
         {{"-x", "unknown option '-x'"}, {"--nodes 0", "--nodes needs a whole number"}, {"out.mp4", "takes no OUTPUT"}}},
        {SCRIPTS "/measure-av-sync", {{"--bogus", "unknown option '--bogus'"}, {"1 2", "takes one SECONDS"}}},
        {SCRIPTS "/capture-farm",
         {{"--bogus", "unknown option '--bogus'"}, {"", "takes one OUTPUT.mp4"}, {"out.mkv", "ending in .mp4"}}},
        {SCRIPTS "/compare-timing", {{"--bogus", "unknown option --bogus"}, {"a", "expected two build folders"}}},
        {SCRIPTS "/with-xvfb", {{"--bogus", "unknown option '--bogus'"}, {"", "needs a COMMAND"}}},
        {SCRIPTS "/with-desktop", {{"--bogus", "unknown option '--bogus'"}, {"x12 true", "no desktop 'x12'"}}},
    };
    // One scratch folder serves the whole table, as run_tool clears the working folder inside it
    // after each run.
    TempDir scratch("tool_edges");
    for (const Tool& tool : tools) {
        // The checks below are shared by all rows, so the trace is what tells a failure's reader
        // which program was running.
        SCOPED_TRACE(tool.program);
        const ToolRun help = run_tool(scratch, tool.program, "--help");
        EXPECT_EQ(help.status, 0);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test: 0 when the usage leads, npos when it is missing or comes later.
        EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
        const ToolRun short_help = run_tool(scratch, tool.program, "-h");
        EXPECT_EQ(short_help.status, 0);
        // Comparing with the --help output also carries over the check that the text starts with
        // the usage.
        EXPECT_EQ(short_help.out, help.out);
        for (const auto& [arguments, says] : tool.mistakes) {
            SCOPED_TRACE(arguments);
            const ToolRun mistake = run_tool(scratch, tool.program, arguments);
            // Status 2 is kept for usage mistakes; a failure while doing the work, such as output
            // that cannot be written, gives 1.
            EXPECT_EQ(mistake.status, 2);
            EXPECT_EQ(mistake.out, "");
            const std::size_t first_end = mistake.err.find('\n');
            // This must stop the test, because the checks below count from the line break. With
            // npos, first_end + 1 would wrap round to 0, and a bare usage with no message before
            // it could pass as the second line.
            ASSERT_NE(first_end, std::string::npos) << mistake.err;
            // The search is confined to the first line, since the usage after it may contain the
            // same option names and words.
            EXPECT_NE(mistake.err.substr(0, first_end).find(says), std::string::npos) << mistake.err;
            // The usage must begin right after the message's line break: with the break at index
            // 30, the search starts at 31 and must find it at 31. A second message line in between
            // would move it further on and fail.
            EXPECT_EQ(mistake.err.find("usage: ", first_end + 1), first_end + 1) << mistake.err;
        }
        // A pair need not succeed: the files it names do not exist in the empty folder, and some
        // pairs hold a range mistake, such as --from 2 with --to 1. What counts is that both
        // spellings end in the same way.
        for (const auto& [with_equals, with_space] : tool.alike) {
            SCOPED_TRACE(with_equals);
            const ToolRun joined = run_tool(scratch, tool.program, with_equals);
            const ToolRun apart = run_tool(scratch, tool.program, with_space);
            EXPECT_EQ(joined.status, apart.status);
            EXPECT_EQ(joined.out, apart.out);
            EXPECT_EQ(joined.err, apart.err);
            // Two spellings refused as unknown options would also agree with each other, so this
            // rules that out. Looking at one of them is enough, as the two stderr texts were just
            // compared.
            EXPECT_EQ(apart.err.find("unknown option"), std::string::npos) << apart.err;
        }
    }
}

// Output that the standard output cannot take (a full disk) ends a tool with status 1 and the
// system's reason, never with success.
TEST(ToolEdges, OutputThatCannotBeWrittenGivesTheSystemsReason) {
    // /dev/full is a Linux device that refuses each write with "no space left", which stands in
    // for a full disk; systems without it skip the test.
    if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempDir scratch("tool-edges");
    // The redirection travels inside the arguments, and the shell applies it to the tool's stdout.
    // The one run_tool adds for stderr still holds, so the error message is captured.
    const ToolRun reference = run_tool(scratch, ZEPPELUND_TIMELINE, "--reference >/dev/full");
    EXPECT_EQ(reference.status, 1);
    // The whole of stderr is compared, so the reason must be the single line there, with no usage
    // after it as a mistake would have.
    EXPECT_EQ(reference.err, "zeppelund-timeline: cannot write the output: No space left on device\n");
}
