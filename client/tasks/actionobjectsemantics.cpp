/*
 * Hands out one function-local static, built at the first call; callers must not delete it.
 */
#include "actionobjectsemantics.h"

ActionObjectSemantics* ActionObjectSemantics::instance()
{
    static ActionObjectSemantics semantics;
    return &semantics;
}
