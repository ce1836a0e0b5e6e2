/*
 * Creates the one shared object on the first instance() call; callers must not delete it.
 */
#include "usersemantics.h"

UserSemantics* UserSemantics::instance()
{
    static UserSemantics semantics;
    return &semantics;
}
