// Symbol export for the lofting layer (the library builds with hidden
// visibility).
#pragma once

#define LOFTING_EXPORT __attribute__((visibility("default")))
