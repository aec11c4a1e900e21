// Creates the plug-in's tools once, in the order of their keys, and
// registers each with the scene hub under its display name.
#pragma once

namespace flightpath {
void createTools();
}
