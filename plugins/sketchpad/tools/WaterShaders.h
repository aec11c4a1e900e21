// The water surface's shader functions: the normal map flows with the
// frame time, light 0 gives a specular highlight, and a base image and a
// "reflection" image, sampled in screen space and disturbed by the
// distortion map, are blended.
#pragma once

namespace sketchpad {

// "oceanVertShader", at the view-space vertex stage.
extern const char* const kWaterVertex;
// "applyFrag", at the fragment lighting stage.
extern const char* const kWaterFragment;

} // namespace sketchpad
