#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class OrvoSettings;
class QQuickWindow;

// Moves, resizes, maximises and minimises a frameless window from QML, whose drag areas call
// beginWindowMove()/onPositionChanged() and beginWindowSize()/onSizeChanged() while the mouse
// drags. The window never gets smaller than 320 x 200: a drag past that size holds the cursor
// where the window stopped. Until setWnd() gives it a window every slot does nothing.
//
// Cursor positions are global; window positions are taken from the origin of the global
// coordinate space. GUI thread only.
class MainWndMover : public QObject
{
    Q_OBJECT
    /// The window is maximised (and nothing else).
    Q_PROPERTY(bool maximized READ maximized NOTIFY maximizedChanged)

public:
    // The edge or corner a resize drags.
    enum class SizeMode
    {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Right = 3,
        BottomRight = 4,
        Bottom = 5,
        BottomLeft = 6,
        Left = 7
    };
    Q_ENUM(SizeMode)

    static constexpr int MinimumWidth = 320;
    static constexpr int MinimumHeight = 200;

    explicit MainWndMover(QObject* parent = nullptr);
    // Without a parent; the start size is the stored main window size.
    explicit MainWndMover(OrvoSettings& settings);

    // Not owned. Sets the window's minimum size and centres it at the start size.
    void setWnd(QQuickWindow* window);
    bool maximized() const;

public Q_SLOTS:
    // Moves the window by the cursor's way since the last call; the arguments are not used.
    void onPositionChanged(int x, int y);
    // Resizes the window by the cursor's way since the last call, at the edge beginWindowSize()
    // chose.
    void onSizeChanged();
    void beginWindowMove();
    void beginWindowSize(MainWndMover::SizeMode mode);
    // Toggles between maximised and the normal state.
    void maximize();
    void minimize();
    // Sizes below the minimum are raised to it.
    void setCenteredSize(int width, int height);

Q_SIGNALS:
    void maximizedChanged();

private:
    void resizeAtOneEdge(const QPoint& cursor, int dx, int dy);
    void resizeAtCorner(const QPoint& cursor, int dx, int dy);
    void resizeAtBottomRight(const QPoint& cursor, int dx, int dy);

    QPointer<QQuickWindow> m_wnd;
    QPoint m_lastCursor;
    // The cursor's distance from the window's bottom-right corner (exclusive right and bottom
    // edges) when the resize began.
    QPoint m_cornerOffset;
    int m_startWidth = 0;
    int m_startHeight = 0;
    SizeMode m_sizeMode = SizeMode::BottomRight;
};
