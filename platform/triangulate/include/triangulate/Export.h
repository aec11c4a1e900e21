// Symbol export for the triangulation layer (the library builds with hidden
// visibility).
#pragma once

#define TRIANGULATE_EXPORT __attribute__((visibility("default")))
