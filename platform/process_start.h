// What the operating system needs of the program before SDL starts. On Windows the show is a GUI
// program without a console of its own: its messages go to the console it was started from, if
// any, stream by stream: a stream already redirected to a file or a pipe stays there. Nothing on
// Linux. Main thread, once, first.
#pragma once

#include <string>
#include <vector>

void platform_start_process();

// The program's arguments, argv[0] first, as UTF-8 on every system. On Windows they come from the
// wide command line: main's argv is in the ANSI code page there, which cannot hold every file name.
// Main thread.
std::vector<std::string> platform_arguments(int argc, char** argv);
