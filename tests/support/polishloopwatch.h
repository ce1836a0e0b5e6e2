#pragma once
// Fails the running test function, and ends the test, when Qt Quick reports a polish loop: an item that, while the
// window lays it out (updatePolish), changes a size or place that asks for another layout. The
// window then lays out again and again, draws without rest and, on a busy machine, freezes;
// Qt only warns of it ("possible QQuickItem::polish() loop", "... called polish() inside
// updatePolish() of ...", "Polish loop detected" of the layouts).
//
// install() puts the watch in front of the message handler in place, once per process; every
// message still reaches that handler. Call it once QtTest prints the messages (inside a test
// function, or in a QtQuickTest setup's qmlEngineAvailable): the window fixture and the
// QtQuickTest programs do. Header-only.

#include <QCoreApplication>
#include <QString>
#include <QTest>
#include <QThread>
#include <QtGlobal>

class PolishLoopWatch
{
public:
    static void install()
    {
        static const bool installed = [] {
            previous() = qInstallMessageHandler(&PolishLoopWatch::handle);
            return true;
        }();
        Q_UNUSED(installed)
    }

    static bool isPolishLoop(const QString& message)
    {
        return message.contains(QLatin1String("polish() loop"))
               || message.contains(QLatin1String("called polish() inside updatePolish()"))
               || message.contains(QLatin1String("Polish loop detected"));
    }

private:
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (previous())
            previous()(type, context, message);
        // Layouts run on the GUI thread, where the test functions run.
        if (type != QtWarningMsg || !isPolishLoop(message) || !QCoreApplication::instance()
            || QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        const QByteArray failure = QStringLiteral("polish loop in the window: %1").arg(message).toUtf8();
        QTest::qFail(failure.constData(), context.file ? context.file : "", context.line);
        // The loop does not end by itself: the GUI thread lays out for good, and the test would
        // spin until its time-out. It ends here, with the failure above in its log.
        qFatal("The window lays out without end.");
    }
};
