/*
 * Holds the one process-wide hook for link rules.
 */
#include "linkrestrictions.h"

namespace AppServer {

LinkRestrictions* LinkRestrictions::instance()
{
    static LinkRestrictions restrictions;
    return &restrictions;
}

} // namespace AppServer
