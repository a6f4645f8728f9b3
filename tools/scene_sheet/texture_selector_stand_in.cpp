// The viewer's skin choice for programs that draw scenes without the display host (the contact
// sheet and the picture tests): they set it themselves. Stands in until the host provides it.
#include "host/display_host.h"

std::int32_t texture_selector = 0;
