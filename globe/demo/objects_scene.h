// The demo's object scene: the object database of the data folder
// ("model.db") with its building enterprise, a saved model that comes back
// from it at every start, and the split view. Options, read from the demo's
// command line:
//   --save-model     file and save the model (once; later starts read it back)
//   --look-at-model  put the camera on the model
//   --split          show the vice view beside the main view
#pragma once

namespace globedemo {

// Call after the viewer (g_pCXviewer) has started.
void addObjectsScene(int argc, char** argv);

} // namespace globedemo
