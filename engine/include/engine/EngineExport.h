// Symbols of the Engine library that hosts and tool plug-ins see (the
// library is built with hidden visibility).
#pragma once

#define ENGINE_EXPORT __attribute__((visibility("default")))
