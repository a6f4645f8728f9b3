// Where a tool finds the default show: installed (cmake --install, the Debian package), in the
// data folder beside the bin/ folder the running program lies in (share/zeppelund/, holding res/
// and timeline.txt); otherwise in the trees the program was built from. The show itself keeps
// reading res/ from its working folder. Linux only (the running program's path from /proc).
// Any thread; reads the file system.
#pragma once

#include <string>

struct ToolDefaultShow {
    std::string folder;    // holds res/
    std::string timeline;  // the show's timeline text
};

// build_folder, build_timeline: where the build made the default show and where its text lies.
ToolDefaultShow tool_default_show(const char* build_folder, const char* build_timeline);
