/*
 * Holds two GLSL functions that work as a pair. The vertex part turns the light and eye directions
 * into the surface's tangent space and shifts two sets of texture coordinates with time; the
 * fragment part reads them to bend the normal, the highlight and the screen position. Both strings
 * declare the same varyings, so a change to one declaration has to be made in the other.
 */
#include "WaterShaders.h"

namespace sketchpad {

const char* const kWaterVertex = R"(
uniform float osg_FrameTime;
varying vec4 projCoords;
varying vec3 lightDir, eyeDir;
varying vec2 flowCoords, rippleCoords;

void oceanVertShader(inout vec4 vertexVIEW)
{
    vec3 T = normalize(gl_NormalMatrix * vec3(0.0, 1.0, 0.0));
    vec3 B = normalize(gl_NormalMatrix * vec3(1.0, 0.0, 0.0));
    vec3 N = normalize(gl_NormalMatrix * vec3(0.0, 0.0, 1.0));
    mat3 TBN = mat3(T.x, B.x, N.x, T.y, B.y, N.y, T.z, B.z, N.z); // rows T, B, N
    vec4 p = gl_ModelViewMatrix * gl_Vertex;
    lightDir = normalize(TBN * (gl_LightSource[0].position.xyz - p.xyz));
    eyeDir = normalize(TBN * (-p.xyz));
    float t = 0.02 * osg_FrameTime;
    flowCoords = gl_MultiTexCoord0.xy + vec2(t / 10.0, t / 10.0);
    rippleCoords = gl_MultiTexCoord0.xy + vec2(t, t);
    projCoords = ftransform();
}
)";

// The divide by w and the halving map clip space to 0..1: x/w = 0.5 gives 0.75. The distortion
// adds -0.1 to 0.1, and the clamp keeps the result inside the image.
const char* const kWaterFragment = R"(
uniform sampler2D defaultTex;
uniform sampler2D reflection;
uniform sampler2D refraction;
uniform sampler2D normalTex;
varying vec4 projCoords;
varying vec3 lightDir, eyeDir;
varying vec2 flowCoords, rippleCoords;

void applyFrag(inout vec4 color)
{
    vec2 ripple = 0.05 * texture2D(refraction, rippleCoords * 0.01).xy;
    vec4 n = texture2D(normalTex, flowCoords + ripple);
    n = n * 2.0 - 1.0;
    n.a = 1.0;
    n = normalize(n);
    vec3 r = normalize(reflect(-lightDir, 0.6 * n.xyz));
    vec4 specular = vec4(pow(clamp(dot(eyeDir, r), 0.0, 1.0), 40.0));
    vec2 d = (2.0 * texture2D(refraction, flowCoords + ripple).xy - 1.0) * 0.1;
    vec2 uv = clamp((projCoords.xy / projCoords.w + 1.0) * 0.5 + d, 0.0, 1.0);
    color = mix(texture2D(defaultTex, uv), texture2D(reflection, uv) + specular, 0.6);
}
)";

} // namespace sketchpad
