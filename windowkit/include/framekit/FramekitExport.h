// Symbols of the Framekit library that hosts and plug-ins see (the library
// is built with hidden visibility).
#pragma once

#define FRAMEKIT_EXPORT __attribute__((visibility("default")))
