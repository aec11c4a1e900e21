// Export macro of the Fastpair library.
#pragma once

#define FASTPAIR_EXPORT __attribute__((visibility("default")))
