// Symbols of Patroldialogs that the host, the inspection plug-ins and the
// tests use.
#pragma once

#define PATROLDLG_EXPORT __attribute__((visibility("default")))
