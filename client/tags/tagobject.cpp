/*
 * Holds a tag's guid, name and colour; each setter signals only a real change, and setName() also
 * derives the colour from the name.
 */
#include "tagobject.h"

#include "foundation/colortext.h"
#include "foundation/palette.h"

TagObject::TagObject(QObject* parent)
    : QObject(parent)
{
}

void TagObject::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

void TagObject::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    // Runs after nameChanged(), so slots of that signal still see the former colour.
    setColor(Palette::instance()->colorFromGuid(m_name));
}

void TagObject::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT colorChanged();
}

QString TagObject::colorAsString() const
{
    return colorToHexString(m_color.rgba());
}
