/*
 * Holds the values of one note; each setter emits its signal only when the value really changes,
 * so writing the same value again causes no update.
 */
#include "noteobject.h"

#include "foundation/colortext.h"

NoteObject::NoteObject(QObject* parent)
    : QObject(parent)
{
}

void NoteObject::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

void NoteObject::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void NoteObject::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
}

void NoteObject::setColorFromString(const QString& text)
{
    setColor(colorFromHexString(text));
}

QString NoteObject::colorAsString() const
{
    return colorToHexString(m_color.rgba());
}

void NoteObject::setCreationDate(const QDateTime& date)
{
    // A server date of 12:00 UTC is stored as 14:00 on a machine two hours ahead.
    const QDateTime local = date.toLocalTime();
    if (local == m_creationDate)
        return;
    m_creationDate = local;
    Q_EMIT creationDateChanged();
}
