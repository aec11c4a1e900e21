/*
 * Exports marked symbols when REELVIEW_BUILD is defined; otherwise the macro is empty.
 */
#pragma once

#if defined(REELVIEW_BUILD)
#define REELVIEW_API __attribute__((visibility("default")))
#else
#define REELVIEW_API
#endif
