#include "ColorRamp.h"

namespace {
uint32_t channel(double v)
{
    // Positions come from ints or from RampPosition: every channel formula
    // stays far inside a long long; anything else is no colour.
    if (!(v > -1e15 && v < 1e15))
        return 0;
    return uint32_t(static_cast<long long>(v)) & 0xFFu;
}
} // namespace

uint32_t RampColor(float p)
{
    if (!(p == p))
        p = 0;
    double r = 0, g = 0, b = 0;
    if (p <= 20) {
        g = 5.0f * p;
        b = 250.0f - p;
    } else if (p <= 85) {
        r = 1.5384616f * (p - 20);
        g = 100.0f + 150.0f * (p - 20) / 65.0f;
        b = (85.0 - p) * 215.0 / 65.0 + 20.0;
    } else if (p <= 135) {
        r = (p - 85) * 150.0f / 50.0f + 100.0f;
        g = 255;
    } else {
        r = 255;
        const float gg = 233.75f - 2.3670886f * (p - 135);
        g = gg < 0 ? 0 : gg;
    }
    return channel(r) | (channel(g) << 8) | (channel(b) << 16);
}

float RampPosition(float h, float lo, float hi)
{
    const float span = hi - lo;
    if (!(span != 0))
        return 0;
    const float q = 255.0f * (h - lo) / span;
    if (!(q > 0))  // below the range, or nan
        return 0;
    if (q >= 255.0f)
        return 255;
    return float(static_cast<int>(q));
}
