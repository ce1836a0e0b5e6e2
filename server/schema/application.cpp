/*
 * Gives the optional configuration hooks empty bodies, so that a definition overrides just those
 * it needs, while the pure virtual operations must be implemented; Q_UNUSED merely silences the
 * unused-parameter warnings.
 */
#include "application.h"

namespace AppServer {

Application::Application()
    : QObject(nullptr)
{
}

Application::~Application() = default;

void Application::configureLinkRestrictions(LinkRestrictions& restrictions)
{
    Q_UNUSED(restrictions)
}

void Application::configureRelationChanges(RelationChanges& changes)
{
    Q_UNUSED(changes)
}

void Application::configureFileHandler(FileHandler& handlers)
{
    Q_UNUSED(handlers)
}

void Application::registerWebRequestCommands(Server* server, WebRequestServer* requestServer)
{
    Q_UNUSED(server)
    Q_UNUSED(requestServer)
}

} // namespace AppServer
