// Export macro of the Compat library (ELF: default visibility on both sides,
// so type information of exported classes is shared with callers).
#pragma once

#define COMPAT_EXPORT __attribute__((visibility("default")))
