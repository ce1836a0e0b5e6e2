/*
 * Keeps one instance for the whole process, built on first use.
 */
#include "customersemantics.h"

CustomerSemantics::CustomerSemantics() = default;

CustomerSemantics* CustomerSemantics::instance()
{
    static CustomerSemantics semantics;
    return &semantics;
}
