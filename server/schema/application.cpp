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

void Application::configureFileHandler(FileHandler& handlers)
{
    Q_UNUSED(handlers)
}

} // namespace AppServer
