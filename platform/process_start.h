// What the operating system needs of the program before SDL starts. On Windows the show is a GUI
// program without a console of its own: its messages go to the console it was started from, if
// any (and stay where they are when its output is already redirected). Nothing on Linux.
// Main thread, once, first.
#pragma once

void platform_start_process();
