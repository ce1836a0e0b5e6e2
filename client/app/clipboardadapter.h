#pragma once

#include <QObject>
#include <QString>

class QClipboard;

// The application clipboard's text for QML text fields that copy, paste and clean clipboard text.
// instance() is the process-wide object the program publishes to QML ("orvoClipboard"), created
// on first use (after the application object) and destroyed at process exit.
//
// GUI thread only.
class ClipboardAdapter : public QObject
{
    Q_OBJECT
    /// The clipboard's text (clipboard mode, not the selection).
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY dataChanged)

public:
    explicit ClipboardAdapter(QObject* parent = nullptr);

    static ClipboardAdapter* instance();

    QString text() const;
    // dataChanged() follows through the clipboard, not from here.
    void setText(const QString& text);

Q_SIGNALS:
    // Whenever the application clipboard's content changes, by this program or another.
    void dataChanged();

private:
    QClipboard* m_clipboard = nullptr;
};
