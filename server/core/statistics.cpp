/*
 * Keeps two counters that signal their changes, and answers how long the user has been idle by
 * asking the X screen-saver extension. That query is compiled in only where the X headers exist,
 * and it resolves its functions at run time; a step that fails along the way yields -1 instead of
 * an error.
 */
#include "statistics.h"

#include <QLibrary>

#if __has_include(<X11/extensions/scrnsaver.h>)
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#define VELTRANE_HAVE_XSS 1
#endif

namespace AppServer {

namespace {

constexpr qint64 Unknown = -1;

#ifdef VELTRANE_HAVE_XSS
// The X libraries are loaded at run time: a headless server links no display libraries and
// simply answers "unknown".
qint64 x11IdleTime()
{
    // Checked first so that a process without a display does not load the libraries at all.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return Unknown;
    // The major version makes QLibrary look for libX11.so.6, which exists without development
    // packages. The library stays loaded after this object is gone, so later calls find it in
    // memory.
    QLibrary x11(QStringLiteral("X11"), 6);
    QLibrary xss(QStringLiteral("Xss"), 1);
    if (!x11.load() || !xss.load())
        return Unknown;
    using OpenDisplay = Display* (*)(const char*);
    using CloseDisplay = int (*)(Display*);
    using RootWindow = Window (*)(Display*);
    using Free = int (*)(void*);
    using AllocInfo = XScreenSaverInfo* (*)();
    using QueryInfo = Status (*)(Display*, Drawable, XScreenSaverInfo*);
    const auto openDisplay = reinterpret_cast<OpenDisplay>(x11.resolve("XOpenDisplay"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay>(x11.resolve("XCloseDisplay"));
    const auto rootWindow = reinterpret_cast<RootWindow>(x11.resolve("XDefaultRootWindow"));
    const auto xFree = reinterpret_cast<Free>(x11.resolve("XFree"));
    const auto allocInfo = reinterpret_cast<AllocInfo>(xss.resolve("XScreenSaverAllocInfo"));
    const auto queryInfo = reinterpret_cast<QueryInfo>(xss.resolve("XScreenSaverQueryInfo"));
    // Checked before the display is opened, so no later step can call through a null pointer or
    // leave the display open.
    if (!openDisplay || !closeDisplay || !rootWindow || !xFree || !allocInfo || !queryInfo)
        return Unknown;
    Display* display = openDisplay(nullptr);
    if (!display)
        return Unknown;
    qint64 idle = Unknown;
    if (XScreenSaverInfo* info = allocInfo()) {
        // A zero status means the extension gave no answer, and idle then stays at -1.
        if (queryInfo(display, rootWindow(display), info))
            idle = static_cast<qint64>(info->idle);
        xFree(info);
    }
    closeDisplay(display);
    return idle;
}
#else
qint64 x11IdleTime()
{
    return Unknown;
}
#endif

} // namespace

Statistics* Statistics::instance()
{
    static Statistics* const statistics = new Statistics;
    return statistics;
}

void Statistics::setOutbound(qint64 value)
{
    // Writing the present value, such as 0 on a new object, emits nothing, which also ends update
    // loops between two bound properties.
    if (value == m_outbound)
        return;
    // Stored before the signal, so that a slot reading the property gets the new value.
    m_outbound = value;
    Q_EMIT outboundChanged();
}

void Statistics::setInbound(qint64 value)
{
    if (value == m_inbound)
        return;
    m_inbound = value;
    Q_EMIT inboundChanged();
}

qint64 Statistics::usedMemory() const
{
    return -1;
}

qint64 Statistics::getIdleTime() const
{
    return x11IdleTime();
}

} // namespace AppServer
