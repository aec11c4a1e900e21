// Puts the real dialogs behind the hooks of InspectionDialogs.h and the
// parameter dialog hook of InspectionServices.h. Called once where the
// inspection context starts; tests replace single hooks afterwards with the
// Set...Handler calls. GUI thread only.
#pragma once

#include "patrolcore/PatrolDialogsExport.h"

namespace ptrl {

PATROLDLG_EXPORT void InstallInspectionDialogs();

} // namespace ptrl
