// Export macro of the Blockpose library.
#pragma once

#define BLOCKPOSE_EXPORT __attribute__((visibility("default")))
