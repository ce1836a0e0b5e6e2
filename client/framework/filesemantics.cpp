/*
 * Provides the one shared object, made on the first instance() call.
 */
#include "filesemantics.h"

FileSemantics::FileSemantics() = default;

FileSemantics* FileSemantics::instance()
{
    static FileSemantics semantics;
    return &semantics;
}
