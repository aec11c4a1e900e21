// Symbol export for the earth layer: the library builds with hidden
// visibility, so everything its interfaces name carries this mark.
#pragma once

#define EARTH_EXPORT __attribute__((visibility("default")))
