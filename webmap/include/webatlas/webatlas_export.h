// Symbol export for the Webatlas shared library (built with hidden visibility).
#pragma once

#if defined(WEBATLAS_BUILD)
#define WEBATLAS_EXPORT __attribute__((visibility("default")))
#else
#define WEBATLAS_EXPORT
#endif
