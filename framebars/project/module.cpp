// WYROPROJ as a module: the classes of its core are its exports.
#include "framebars/project/projbar.h"
