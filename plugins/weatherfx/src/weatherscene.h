// Where Weatherfx changes the scene: the globe viewer's root group (the
// precipitation transforms) and its point-cloud group (the render-mode
// uniform). Frame thread only.
#pragma once

#include <osg/Group>

namespace weatherfx {

// The name of the point-cloud shader's render-mode uniform.
constexpr const char* kDrawModeUniform = "PotreeDrawmode";

// The viewer's groups, or those given to useGroups; null without either.
osg::Group* sceneRoot();
osg::Group* pointCloudGroup();
// Scenes without the globe viewer (tests): these groups in its place; null
// for both goes back to the viewer's.
void useGroups(osg::Group* root, osg::Group* pointClouds);

// Sets the float uniform of the group's state set to `mode`, adding it (ON)
// only when the state set has none.
void setDrawMode(osg::Group* pointClouds, float mode);

} // namespace weatherfx
