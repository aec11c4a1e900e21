// The blue - green - yellow - red ramp of the surface models and anomaly
// patches: position 0 (lowest) to 255 (highest), red in bits 0-7, green in
// bits 8-15, blue in bits 16-23.
#pragma once

#include <cstdint>

// Each channel is the integer part of its formula reduced to its low 8 bits;
// a position that is not a number is position 0.
uint32_t RampColor(float p);
// Position of h between lo and hi (single precision, truncated); a flat range
// (hi == lo) is position 0. Values outside the range take the nearer end (0
// or 255); a value or range that is not finite gives 0.
float RampPosition(float h, float lo, float hi);
