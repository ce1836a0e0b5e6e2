/*
 * Passes text between the clipboard and QML without keeping a copy: reads and writes go straight
 * to Qt's clipboard object, whose change signal is forwarded as the property's notification.
 */
#include "clipboardadapter.h"

#include <QClipboard>
#include <QGuiApplication>

ClipboardAdapter::ClipboardAdapter(QObject* parent)
    : QObject(parent)
    , m_clipboard(QGuiApplication::clipboard())
{
    connect(m_clipboard, &QClipboard::dataChanged, this, &ClipboardAdapter::dataChanged);
}

ClipboardAdapter* ClipboardAdapter::instance()
{
    static ClipboardAdapter adapter;
    return &adapter;
}

QString ClipboardAdapter::text() const
{
    return m_clipboard->text(QClipboard::Clipboard);
}

void ClipboardAdapter::setText(const QString& text)
{
    m_clipboard->setText(text, QClipboard::Clipboard);
}
