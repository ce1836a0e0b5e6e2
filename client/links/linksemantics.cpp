/*
 * Ties the enum's link type numbers to the server's at compile time, so a number changed on one
 * side stops the build instead of links being read as another type. Its only runtime part hands
 * out the one shared instance.
 */
#include "linksemantics.h"

#include "schema/applicationids.h"

// The numbers are the server's; those it names must agree.
static_assert(LinkSemantics::TypeChild == AppServer::LinkTypeIds::Child);
static_assert(LinkSemantics::TypeRelated == AppServer::LinkTypeIds::Related);
static_assert(LinkSemantics::TypeGroup == AppServer::LinkTypeIds::Group);
static_assert(LinkSemantics::TypeSubscription == AppServer::LinkTypeIds::Subscription);
static_assert(LinkSemantics::TypeFavorite == AppServer::LinkTypeIds::Favorite);
static_assert(LinkSemantics::TypeBlocking == AppServer::LinkTypeIds::Blocking);
static_assert(LinkSemantics::TypeInitiationFor == AppServer::LinkTypeIds::InitiationFor);
static_assert(LinkSemantics::TypeClosingFor == AppServer::LinkTypeIds::ClosingFor);
static_assert(LinkSemantics::TypeEffort == AppServer::LinkTypeIds::Effort);
static_assert(LinkSemantics::TypeNotification == AppServer::LinkTypeIds::Notification);
static_assert(LinkSemantics::TypeBegin == AppServer::LinkTypeIds::Begin);
static_assert(LinkSemantics::TypeBranch == AppServer::LinkTypeIds::Branch);

LinkSemantics* LinkSemantics::instance()
{
    // Made at the first call and kept for the rest of the process; the language makes this
    // initialization thread-safe.
    static LinkSemantics semantics;
    return &semantics;
}
