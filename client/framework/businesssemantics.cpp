/*
 * Hands out a single shared object, created when instance() first runs.
 */
#include "businesssemantics.h"

BusinessSemantics::BusinessSemantics() = default;

BusinessSemantics* BusinessSemantics::instance()
{
    static BusinessSemantics semantics;
    return &semantics;
}
