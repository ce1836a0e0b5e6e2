/*
 * Provides the shared instance as a function-local static.
 */
#include "timelinesemantics.h"

TimelineSemantics* TimelineSemantics::instance()
{
    static TimelineSemantics semantics;
    return &semantics;
}
