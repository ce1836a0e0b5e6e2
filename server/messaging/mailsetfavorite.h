#pragma once

#include "functions/serverfunction.h"

namespace AppServer {

// "MailSetFavorite" of the module "MailServer": the requesting user marks a message as one of
// its favourites ("favoriteState" true: a "favorite" link from the user to the message) or
// unmarks it (false: the link goes). Favourites are per user; setting the present state again
// changes nothing and answers OK.
//
// Answers OK with "guid" and "favoriteState" (as received) and sends "FavoriteStateChanged"
// with "guid" and "favoriteState" (bool) to the requesting user's sessions after the commit.
// A missing "guid" answers ParameterError with "Missing guid", a missing "favoriteState"
// ParameterError with "Missing state", a guid that names no live message ParameterError, a
// message the requester may not read AccessDenied, a failed link change ExecError; none of
// them changes anything or pushes.
class MailSetFavorite : public ServerFunction
{
    Q_OBJECT

public:
    enum EventId {
        FavoriteStateChanged = 0,
    };

    MailSetFavorite() = default;

    // "MailSetFavorite".
    static QString staticSignature();
    QString signature() const override;
    // 0 gives "FavoriteStateChanged"; any other id an empty text.
    static QString eventName(int eventId);

public Q_SLOTS:
    // Answers requests only, synchronously; other events get no answer.
    void onDoStuff(AppServer::ProtocolEvent* event) override;
};

} // namespace AppServer
