#include "application.h"

namespace AppServer {

Application::Application()
    : QObject(nullptr)
{
}

Application::~Application() = default;

} // namespace AppServer
