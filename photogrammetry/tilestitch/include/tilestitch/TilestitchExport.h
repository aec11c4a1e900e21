// Export macro of the Tilestitch library.
#pragma once

#define TILESTITCH_EXPORT __attribute__((visibility("default")))
