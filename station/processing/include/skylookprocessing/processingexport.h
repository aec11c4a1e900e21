// Export macro of the SkylookProcessing library (built with hidden visibility).
#pragma once

#if defined(_WIN32)
#define SKYPROC_EXPORT
#else
#define SKYPROC_EXPORT __attribute__((visibility("default")))
#endif
