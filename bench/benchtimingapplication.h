#pragma once

#include "benchlog.h"

#include <QElapsedTimer>
#include <QString>
#include <QThread>

// The application object of a GUI benchmark's main() (Base: QCoreApplication or QApplication)
// that times every event the GUI thread handles at the outermost level while measuring is on and
// keeps the longest (the longest stretch the user would see the window stand still) and their
// sum (how long the GUI thread was busy at all). Qt's debug
// and info lines stay out of the figures unless BENCH_VERBOSE is set.
template<typename Base>
class BenchTimingApplication : public Base
{
public:
    BenchTimingApplication(int& argc, char** argv)
        : Base(argc, argv)
    {
        if (qEnvironmentVariableIsEmpty("BENCH_VERBOSE"))
            quietQtLog();
    }

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (QThread::currentThread() != this->thread() || m_depth > 0)
            return Base::notify(receiver, event);
        ++m_depth;
        // Read before the event: its handler may delete the receiver.
        const QString receiverName = QString::fromLatin1(receiver->metaObject()->className());
        const int eventType = int(event->type());
        QElapsedTimer clock;
        clock.start();
        const bool handled = Base::notify(receiver, event);
        --m_depth;
        const qint64 ns = clock.nsecsElapsed();
        if (m_measuring) {
            m_busyNs += ns;
            if (ns > SlowNs)
                ++m_slowEvents;
            if (ns > m_longestNs) {
                m_longestNs = ns;
                m_longestWhat = QStringLiteral("%1, event type %2").arg(receiverName, QString::number(eventType));
            }
        }
        return handled;
    }

    void startMeasuring() { m_measuring = true; }
    void stopMeasuring() { m_measuring = false; }
    void resetLongest()
    {
        m_longestNs = 0;
        m_longestWhat.clear();
        m_slowEvents = 0;
    }
    void resetBusy() { m_busyNs = 0; }
    qint64 longestNs() const { return m_longestNs; }
    double longestMs() const { return double(m_longestNs) / 1e6; }
    qint64 busyNs() const { return m_busyNs; }
    // The receiver's class and the event type of the longest event.
    QString longestWhat() const { return m_longestWhat; }
    // Events over 50 ms (a stall a user notices) since resetLongest().
    int slowEvents() const { return m_slowEvents; }

private:
    static constexpr qint64 SlowNs = 50 * 1000 * 1000;

    int m_depth = 0;
    int m_slowEvents = 0;
    bool m_measuring = false;
    qint64 m_longestNs = 0;
    qint64 m_busyNs = 0;
    QString m_longestWhat;
};
