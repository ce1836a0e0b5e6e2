/*
 * Turns global cursor movement into window geometry. A drag starts with beginWindowMove() or
 * beginWindowSize(), which record the cursor; later change calls apply the distance from
 * m_lastCursor and then advance it, so the begin call has to come first. Resizes go by m_sizeMode
 * to one of three helpers, which differ in how they hold the cursor once the window reaches its
 * minimum.
 */
#include "mainwndmover.h"

#include "settings/orvosettings.h"

#include <QCursor>
#include <QQuickWindow>
#include <QScreen>

namespace {

bool dragsLeft(MainWndMover::SizeMode mode)
{
    using M = MainWndMover::SizeMode;
    return mode == M::TopLeft || mode == M::BottomLeft || mode == M::Left;
}

bool dragsRight(MainWndMover::SizeMode mode)
{
    using M = MainWndMover::SizeMode;
    return mode == M::TopRight || mode == M::Right || mode == M::BottomRight;
}

bool dragsTop(MainWndMover::SizeMode mode)
{
    using M = MainWndMover::SizeMode;
    return mode == M::TopLeft || mode == M::Top || mode == M::TopRight;
}

// One axis of a resize: the window's start and length on it, and whether the drag was taken.
struct Span
{
    int start;
    int length;
    bool accepted;
};

// The span after dragging its far (right, bottom) or near (left, top) end by delta; refused
// unless the new length exceeds the minimum.
Span drag(int start, int length, int minimum, int delta, bool nearEnd)
{
    // Moving the near end outwards is a negative delta, hence the subtraction: start 100, length
    // 400 and delta -50 give start 50 and length 450, so the far end stays at 500.
    const int newLength = nearEnd ? length - delta : length + delta;
    // The minimum itself is refused as well: with a minimum of 320, a length of 330 can shrink by
    // 9 to 321 but not by 10.
    if (newLength <= minimum)
        return {start, length, false};
    return {nearEnd ? start + delta : start, newLength, true};
}

} // namespace

MainWndMover::MainWndMover(QObject* parent)
    : QObject(parent)
{
}

MainWndMover::MainWndMover(OrvoSettings& settings)
    : QObject(nullptr)
    , m_startWidth(settings.mainWndWidth())
    , m_startHeight(settings.mainWndHeight())
{
}

void MainWndMover::setWnd(QQuickWindow* window)
{
    // Without this, a window replaced by another would go on emitting maximizedChanged() through
    // this object.
    if (m_wnd)
        disconnect(m_wnd, nullptr, this, nullptr);
    m_wnd = window;
    if (!m_wnd)
        return;
    // Has to precede setCenteredSize(), which reads the minimum back from the window. The
    // constructor without settings leaves the start size at 0 x 0, which therefore becomes 320 x
    // 200.
    m_wnd->setMinimumSize(QSize(MinimumWidth, MinimumHeight));
    connect(m_wnd, &QWindow::windowStateChanged, this, &MainWndMover::maximizedChanged);
    setCenteredSize(m_startWidth, m_startHeight);
}

bool MainWndMover::maximized() const
{
    return m_wnd && m_wnd->windowState() == Qt::WindowMaximized;
}

void MainWndMover::onPositionChanged(int, int)
{
    if (!m_wnd)
        return;
    const QPoint cursor = QCursor::pos();
    m_wnd->setPosition(m_wnd->position() + cursor - m_lastCursor);
    m_lastCursor = cursor;
}

void MainWndMover::beginWindowMove()
{
    if (!m_wnd)
        return;
    m_lastCursor = QCursor::pos();
}

void MainWndMover::beginWindowSize(MainWndMover::SizeMode mode)
{
    if (!m_wnd)
        return;
    m_sizeMode = mode;
    m_lastCursor = QCursor::pos();
    const QRect geometry = m_wnd->geometry();
    // Adds the size to the origin because QRect::right() and bottom() lie one pixel further in. A
    // window at x 100, 400 wide, grabbed at 495 gives an offset of 5. Only resizeAtBottomRight()
    // uses it.
    m_cornerOffset = QPoint(geometry.x() + geometry.width(), geometry.y() + geometry.height()) - m_lastCursor;
}

void MainWndMover::onSizeChanged()
{
    if (!m_wnd)
        return;
    const QPoint cursor = QCursor::pos();
    const int dx = cursor.x() - m_lastCursor.x();
    const int dy = cursor.y() - m_lastCursor.y();
    switch (m_sizeMode) {
    case SizeMode::Top:
    case SizeMode::Right:
    case SizeMode::Bottom:
    case SizeMode::Left:
        resizeAtOneEdge(cursor, dx, dy);
        break;
    case SizeMode::TopLeft:
    case SizeMode::TopRight:
    case SizeMode::BottomLeft:
        resizeAtCorner(cursor, dx, dy);
        break;
    case SizeMode::BottomRight:
        resizeAtBottomRight(cursor, dx, dy);
        break;
    }
}

void MainWndMover::resizeAtOneEdge(const QPoint& cursor, int dx, int dy)
{
    const QRect geometry = m_wnd->geometry();
    const bool horizontal = dragsLeft(m_sizeMode) || dragsRight(m_sizeMode);
    const Span span = horizontal
        ? drag(geometry.x(), geometry.width(), m_wnd->minimumWidth(), dx, dragsLeft(m_sizeMode))
        : drag(geometry.y(), geometry.height(), m_wnd->minimumHeight(), dy, dragsTop(m_sizeMode));
    if (!span.accepted) {
        // Returns the cursor to where the last accepted step left it. m_lastCursor and the window
        // stay unchanged, so the next step is measured from a matching pair.
        QCursor::setPos(m_lastCursor);
        return;
    }
    m_lastCursor = cursor;
    if (horizontal)
        m_wnd->setGeometry(span.start, geometry.y(), span.length, geometry.height());
    else
        m_wnd->setGeometry(geometry.x(), span.start, geometry.width(), span.length);
}

void MainWndMover::resizeAtCorner(const QPoint& cursor, int dx, int dy)
{
    const QRect geometry = m_wnd->geometry();
    const Span across = drag(geometry.x(), geometry.width(), m_wnd->minimumWidth(), dx, dragsLeft(m_sizeMode));
    const Span down = drag(geometry.y(), geometry.height(), m_wnd->minimumHeight(), dy, dragsTop(m_sizeMode));
    // Each axis is settled on its own: a refused one keeps its old coordinate and span while the
    // other follows the cursor. Setting the cursor to the combined point keeps it on the corner.
    if (across.accepted)
        m_lastCursor.setX(cursor.x());
    if (down.accepted)
        m_lastCursor.setY(cursor.y());
    QCursor::setPos(m_lastCursor);
    m_wnd->setGeometry(across.start, down.start, across.length, down.length);
}

void MainWndMover::resizeAtBottomRight(const QPoint& cursor, int dx, int dy)
{
    const QRect geometry = m_wnd->geometry();
    const int minimumWidth = m_wnd->minimumWidth();
    const int minimumHeight = m_wnd->minimumHeight();
    QPoint held = cursor;
    int width = geometry.width() + dx;
    if (width <= minimumWidth) {
        width = minimumWidth;
        // The cursor position at which the corner sits exactly at the minimum: window x 100,
        // minimum 320 and offset 5 hold it at 415. Unlike drag(), this road lets the window reach
        // the minimum itself.
        held.setX(geometry.x() + minimumWidth - m_cornerOffset.x());
    }
    int height = geometry.height() + dy;
    if (height <= minimumHeight) {
        height = minimumHeight;
        held.setY(geometry.y() + minimumHeight - m_cornerOffset.y());
    }
    if (held != cursor)
        QCursor::setPos(held);
    // Stores the held point, not the measured one; otherwise the next delta would include movement
    // that was taken back.
    m_lastCursor = held;
    m_wnd->setGeometry(geometry.x(), geometry.y(), width, height);
}

void MainWndMover::maximize()
{
    if (!m_wnd)
        return;
    m_wnd->setWindowState(m_wnd->windowState() == Qt::WindowMaximized ? Qt::WindowNoState : Qt::WindowMaximized);
}

void MainWndMover::minimize()
{
    if (!m_wnd)
        return;
    m_wnd->setWindowState(Qt::WindowMinimized);
}

void MainWndMover::setCenteredSize(int width, int height)
{
    if (!m_wnd || !m_wnd->screen())
        return;
    // A window below its minimum (a start size never stored reads 0) could not be used.
    width = qMax(width, m_wnd->minimumWidth());
    height = qMax(height, m_wnd->minimumHeight());
    const QRect screen = m_wnd->screen()->geometry();
    m_wnd->setGeometry(screen.width() / 2 - width / 2, screen.height() / 2 - height / 2, width, height);
}
