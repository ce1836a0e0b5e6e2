/*
 * Supplies one process-wide object, constructed by the first instance() call.
 */
#include "boardsemantics.h"

BoardSemantics::BoardSemantics() = default;

BoardSemantics* BoardSemantics::instance()
{
    static BoardSemantics semantics;
    return &semantics;
}
