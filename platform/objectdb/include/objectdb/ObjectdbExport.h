// Symbol export for Objectdb (built with hidden visibility).
#pragma once

#define OBJECTDB_EXPORT __attribute__((visibility("default")))
