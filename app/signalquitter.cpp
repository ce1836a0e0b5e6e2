/*
 * Carries SIGTERM and SIGINT into the event loop through a pipe in file-level variables, as a
 * handler gets no object pointer. The constructor opens the pipe and watches it before installing
 * the handlers. The destructor undoes this in reverse.
 */
#include "signalquitter.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = { -1, -1 };
struct sigaction g_previousTerm;
struct sigaction g_previousInt;

// Async-signal-safe: one write, errno kept for the interrupted code.
void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const char byte = char(signalNumber);
    // The write end is non-blocking: a full pipe drops the byte, but those already waiting still
    // wake the notifier.
    ssize_t written = ::write(g_pipe[1], &byte, 1);
    (void)written;
    errno = savedErrno;
}

bool install(int signalNumber, struct sigaction* previous)
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, previous) == 0;
}

} // namespace

SignalQuitter::SignalQuitter(QObject* parent)
    : QObject(parent)
{
    // While one object holds the pipe, a second stays inactive with a null m_notifier, so its
    // destructor leaves the first one's pipe alone.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalQuitter::onReadable);
    m_termInstalled = install(SIGTERM, &g_previousTerm);
    m_intInstalled = install(SIGINT, &g_previousInt);
    m_active = m_termInstalled && m_intInstalled;
}

SignalQuitter::~SignalQuitter()
{
    // Handlers go back first, so none writes to a closed or reused descriptor.
    if (m_termInstalled)
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
    if (m_intInstalled)
        ::sigaction(SIGINT, &g_previousInt, nullptr);
    if (!m_notifier)
        return;
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void SignalQuitter::onReadable()
{
    char byte = 0;
    int last = 0;
    // Reads until the non-blocking pipe is empty: SIGINT (2) then SIGTERM (15) waiting together
    // give one signalled(15).
    while (::read(g_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last == 0)
        return;
    Q_EMIT signalled(last);
    QCoreApplication::quit();
}
