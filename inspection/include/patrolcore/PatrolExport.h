// Symbols of Patrolcore that the host and the inspection plug-ins use.
#pragma once

#define PATROL_EXPORT __attribute__((visibility("default")))
