// The program: no arguments, no configuration. The host calls demo_init once and demo_frame on
// every idle turn, with the texture loader on its own thread; the show ends the process itself.
#include "assets/texture_loader.h"
#include "demo/show_driver.h"
#include "host/display_host.h"

int main() {
    display_host.run_display_host(demo_init, demo_frame, texture_loader_thread);
    return 0;  // only when no display could be opened
}
