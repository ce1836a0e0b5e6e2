#pragma once
// Fails the running test function, and ends the test, when Qt Quick reports a polish loop: an item that, while the
// window lays it out (updatePolish), changes a size or place that asks for another layout. The
// window then lays out again and again, draws without rest and, on a busy machine, freezes;
// Qt only warns of it ("possible QQuickItem::polish() loop", "... called polish() inside
// updatePolish() of ...", "Polish loop detected" of the layouts).
//
// A binding loop ("Binding loop detected for property ...": a binding that, while it writes its
// value, gets told that what it read has changed, as a size read from content that depends on
// that size) fails the running test function too. QML breaks it off at once, so the window does
// not freeze and the test goes on; but the view lays out again for nothing, or keeps a value
// half taken, and jitters.
//
// install() puts the watch in front of the message handler in place, once per process; every
// message still reaches that handler. QtTest's own handler, once its log runs, hands no message
// on: a watch put behind it (a QtQuickTest setup's qmlEngineAvailable runs before the first test
// case starts the log) would never see one. So the watch goes in front again in the first test
// function that runs after it was put behind. The window fixture and the QtQuickTest programs
// install it. Header-only.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QString>
#include <QTest>
#include <QThread>
#include <QtGlobal>

class PolishLoopWatch : public QObject
{
public:
    static void install()
    {
        static const bool installed = [] {
            original() = qInstallMessageHandler(&PolishLoopWatch::handle);
            // Outside a test function QtTest's log may start later, in front of the watch.
            if (!QTest::currentTestFunction() && QCoreApplication::instance())
                QCoreApplication::instance()->installEventFilter(new PolishLoopWatch(QCoreApplication::instance()));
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

    static bool isBindingLoop(const QString& message)
    {
        return message.contains(QLatin1String("Binding loop detected"));
    }

protected:
    // In the first event inside a test function, the watch goes in front of the handler there.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (QTest::currentTestFunction()) {
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
            const QtMessageHandler inFront = qInstallMessageHandler(&PolishLoopWatch::handle);
            if (inFront != &PolishLoopWatch::handle)
                testLog() = inFront;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    explicit PolishLoopWatch(QObject* parent)
        : QObject(parent)
    {
    }

    // The handler in place when the watch was installed.
    static QtMessageHandler& original()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    // QtTest's handler that the watch went in front of; it hands messages on to the handler it
    // replaced, the watch itself, once its log has ended.
    static QtMessageHandler& testLog()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        // Called again by QtTest's handler, which hands on to the handler it replaced.
        static thread_local bool handing = false;
        if (handing) {
            if (original())
                original()(type, context, message);
            return;
        }
        const QtMessageHandler next = testLog() ? testLog() : original();
        if (next) {
            handing = true;
            next(type, context, message);
            handing = false;
        }
        // Layouts and bindings run on the GUI thread, where the test functions run.
        if (type != QtWarningMsg || !QCoreApplication::instance()
            || QThread::currentThread() != QCoreApplication::instance()->thread())
            return;
        if (isBindingLoop(message)) {
            // Outside a test function there is none to fail; QtTest's log shows the warning.
            if (!QTest::currentTestFunction())
                return;
            const QByteArray failure = QStringLiteral("binding loop in the window: %1").arg(message).toUtf8();
            QTest::qFail(failure.constData(), context.file ? context.file : "", context.line);
            return;
        }
        if (!isPolishLoop(message))
            return;
        const QByteArray failure = QStringLiteral("polish loop in the window: %1").arg(message).toUtf8();
        QTest::qFail(failure.constData(), context.file ? context.file : "", context.line);
        // The loop does not end by itself: the GUI thread lays out for good, and the test would
        // spin until its time-out. It ends here, with the failure above in its log.
        qFatal("The window lays out without end.");
    }
};
