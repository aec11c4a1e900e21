/*
 * Gives Worker::start() the path of the worker's script, fixed at build time.
 */
#include "pyworker.h"

const char* pyrun::workerScript()
{
    return PYWORKER_SCRIPT;
}
