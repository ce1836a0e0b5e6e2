#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>
#include <QTest>

#include <atomic>

// The frames a window draws, seen from any thread its render loop uses: how many were swapped,
// and when the first frame that shows a change was swapped. A change made on the GUI thread
// (a text set by a binding, say) is in the next synchronisation of the scene graph, which the
// render loop makes while the GUI thread waits; the frame swapped after that synchronisation is
// the one that shows it. A frame already being rendered when the change came does not count.
// Times are milliseconds of the clock given.
class BenchWindowFrames
{
public:
    BenchWindowFrames(QQuickWindow* window, const QElapsedTimer& clock)
        : m_clock(clock)
    {
        QObject::connect(
            window, &QQuickWindow::afterSynchronizing, &m_context,
            [this] {
                if (m_changed.load())
                    m_synced.store(true);
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &m_context,
            [this] {
                ++m_swapped;
                if (m_synced.load() && m_shownAt.load() < 0)
                    m_shownAt.store(m_clock.nsecsElapsed());
            },
            Qt::DirectConnection);
    }

    int swapped() const { return m_swapped.load(); }

    // A change was made on the GUI thread just now; shownMs() waits for the frame that shows it.
    void changed()
    {
        m_shownAt.store(-1);
        m_synced.store(false);
        m_changed.store(true);
    }

    // When the frame showing the last change was swapped; -1 when none came within timeoutMs.
    double shownMs(int timeoutMs = 5000)
    {
        static_cast<void>(QTest::qWaitFor([this] { return m_shownAt.load() >= 0; }, timeoutMs));
        m_changed.store(false);
        const qint64 at = m_shownAt.load();
        return at < 0 ? -1 : at / 1e6;
    }

private:
    const QElapsedTimer& m_clock;
    QObject m_context;
    std::atomic<int> m_swapped{0};
    std::atomic<bool> m_changed{false};
    std::atomic<bool> m_synced{false};
    std::atomic<qint64> m_shownAt{-1};
};
