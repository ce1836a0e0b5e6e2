/*
 * Holds the switch object as a function-local static, whose construction C++ makes thread-safe.
 */
#include "devoptions.h"

DevOptions* DevOptions::instance()
{
    static DevOptions options;
    return &options;
}
