// Symbol export for Globecore (built with hidden visibility).
#pragma once

#define GLOBE_EXPORT __attribute__((visibility("default")))
