/*
 * Fills a board's fields from the server's JSON answer, changes them and compares them by value.
 * load() asks for the keys of properties() and hands the answer to fromJson(), which replaces the
 * fields together and signals once, whereas the setters go through setField() one value at a time.
 */
#include "sharedboarddata.h"

#include "boards/boardclient.h"
#include "foundation/colortext.h"

SharedBoardData::SharedBoardData()
    : CachedRecord(nullptr)
{
}

QStringList SharedBoardData::properties()
{
    static const QStringList names = {QStringLiteral("name"), QStringLiteral("annotation"), QStringLiteral("color"),
                                      QStringLiteral("icon"), QStringLiteral("archived")};
    return names;
}

void SharedBoardData::load(const QString& guid)
{
    // The guid is captured by value, so the request does not depend on the caller's string if it
    // runs later.
    loadThrough<AppServer::BoardClient>(
        &AppServer::BoardClient::sigGetBoardProperties,
        [guid](AppServer::BoardClient* module) { module->getBoardProperties({guid}, properties()); },
        [this](const QJsonObject& object) { fromJson(object); });
}

void SharedBoardData::fromJson(const QJsonObject& object)
{
    assertGuiThread();
    m_name = object.value(QStringLiteral("name")).toString();
    m_description = object.value(QStringLiteral("annotation")).toString();
    m_icon = object.value(QStringLiteral("icon")).toString();
    m_color = colorFromHexString(object.value(QStringLiteral("color")).toString());
    // A value that is not a JSON boolean also reads as false, the number 1 or the text "true"
    // included.
    m_archived = object.value(QStringLiteral("archived")).toBool(false);
    Q_EMIT changed();
}

QString SharedBoardData::colorAsString() const
{
    return colorToHexString(m_color.rgba());
}

void SharedBoardData::setName(const QString& name) { setField(m_name, name); }
void SharedBoardData::setDescription(const QString& description) { setField(m_description, description); }
void SharedBoardData::setIcon(const QString& icon) { setField(m_icon, icon); }
void SharedBoardData::setColor(const QColor& color) { setField(m_color, color); }
void SharedBoardData::setColorFromString(const QString& text) { setColor(colorFromHexString(text)); }
void SharedBoardData::setArchived(bool archived) { setField(m_archived, archived); }

bool SharedBoardData::operator==(const SharedBoardData& other) const
{
    // QColor compares its colour model too, so an HSV colour and the RGB colour it looks like
    // count as different.
    return m_name == other.m_name && m_description == other.m_description && m_icon == other.m_icon
        && m_archived == other.m_archived && m_color == other.m_color;
}
