#pragma once

#include "pushauthenticator.h"

namespace AppServer {

// For the push that announces a changed user: every subscriber receives it whatever its
// recipients, so that all clients refresh the names and pictures they show.
class AuthUserModified : public PushAuthenticator
{
public:
    AuthUserModified() = default;

    bool check(PushEvent* push, const QString& userGuid, Session* session) const override;
};

} // namespace AppServer
