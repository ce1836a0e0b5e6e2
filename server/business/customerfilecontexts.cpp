/*
 * Fills the table of a customer's file contexts, pairing number and name, when instance() is first
 * called; every later call shares that object.
 */
#include "customerfilecontexts.h"

namespace AppServer {

const CustomerFileContexts* CustomerFileContexts::instance()
{
    static const CustomerFileContexts contexts;
    return &contexts;
}

CustomerFileContexts::CustomerFileContexts()
{
    add(AvatarFull, QStringLiteral("avatarFull"));
    add(AvatarPortrait, QStringLiteral("avatarPortrait"));
    add(AvatarThumb, QStringLiteral("avatarThumb"));
    add(Attachment, QStringLiteral("attachment"));
}

} // namespace AppServer
