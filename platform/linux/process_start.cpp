#include "platform/process_start.h"

void platform_start_process() {}
