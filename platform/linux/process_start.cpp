/*
 * Start-up needs no preparation here, and the arguments are copied unchanged.
 */
#include "platform/process_start.h"

void platform_start_process() {}

std::vector<std::string> platform_arguments(int argc, char** argv) { return {argv, argv + argc}; }
