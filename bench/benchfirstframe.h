#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>
#include <QTest>

#include <functional>

// Before the application object: the offscreen platform, the software scene graph and the basic
// render loop unless the caller chose otherwise, so that frames are swapped on the GUI thread,
// where BenchFirstFrame takes the time.
inline void swapFramesOnTheGuiThread()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");
}

// "Data arrived → first frame showing it" for a view benchmark whose window swaps its frames on
// the GUI thread (offscreen platform, software scene graph, basic render loop): after start(),
// arrived() marks when the view's data reached its backend (the first call counts), and each
// swapped frame asks shows() whether the view now shows that data; the first frame that does ends
// the measurement. shows() runs inside the window's update event, after the frame's time was
// taken, so keep it cheap.
class BenchFirstFrame
{
public:
    BenchFirstFrame(QQuickWindow& window, std::function<bool()> shows)
        : m_shows(std::move(shows))
    {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &m_context, [this] {
            if (!m_running || m_shownNs >= 0 || m_arrivedNs < 0)
                return;
            const qint64 now = m_clock.nsecsElapsed();
            if (m_shows())
                m_shownNs = now;
        });
    }

    void start()
    {
        m_arrivedNs = -1;
        m_shownNs = -1;
        m_running = true;
        m_clock.start();
    }
    void arrived()
    {
        if (m_running && m_arrivedNs < 0)
            m_arrivedNs = m_clock.nsecsElapsed();
    }
    // False when no frame showed the data within limitMs.
    bool wait(int limitMs)
    {
        const bool shown = QTest::qWaitFor([this] { return m_shownNs >= 0; }, limitMs);
        m_running = false;
        return shown;
    }
    // start() to the frame, and arrived() to the frame.
    qint64 startToFrameNs() const { return m_shownNs; }
    qint64 arrivalToFrameNs() const { return m_shownNs - m_arrivedNs; }

private:
    std::function<bool()> m_shows;
    QObject m_context;
    QElapsedTimer m_clock;
    bool m_running = false;
    qint64 m_arrivedNs = -1;
    qint64 m_shownNs = -1;
};
