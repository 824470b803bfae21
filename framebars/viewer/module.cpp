// PEEKPANE as a module: the classes of its core are its exports.
#include "framebars/viewer/peekpane.h"
