/*
 * Pairs the numeric contexts of a user's files with their names, filling the inherited table
 * through add() in the constructor, which instance() runs once.
 */
#include "userfilecontexts.h"

namespace AppServer {

const UserFileContexts* UserFileContexts::instance()
{
    static const UserFileContexts contexts;
    return &contexts;
}

UserFileContexts::UserFileContexts()
{
    add(AvatarFull, QStringLiteral("avatarFull"));
    add(AvatarPortrait, QStringLiteral("avatarPortrait"));
    add(AvatarThumb, QStringLiteral("avatarThumb"));
    add(Attachment, QStringLiteral("attachment"));
}

} // namespace AppServer
