// A user library that registers nothing.
#include "pack/user.h"

extern "C" __attribute__((visibility("default"))) int32_t usernone_marker() { return 1; }
