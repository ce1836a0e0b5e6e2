/*
 * Holds the values of one message row and signals each change singly, so refilling a row with an
 * unchanged message emits nothing. fromJson() passes the server's values through the setters,
 * leaving the guid alone.
 */
#include "mailconvoitem.h"

#include "foundation/datetimeutils.h"

MailConvoItem::MailConvoItem(QObject* parent)
    : QObject(parent)
{
}

void MailConvoItem::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

void MailConvoItem::setSenderGuid(const QString& guid)
{
    if (guid == m_senderGuid)
        return;
    m_senderGuid = guid;
    Q_EMIT senderGuidChanged();
}

void MailConvoItem::setSenderType(EntitySemantics::EntityType type)
{
    if (type == m_senderType)
        return;
    m_senderType = type;
    Q_EMIT senderTypeChanged();
}

void MailConvoItem::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void MailConvoItem::setRead(bool read)
{
    if (read == m_read)
        return;
    m_read = read;
    Q_EMIT readChanged();
}

void MailConvoItem::setTimestamp(const QDateTime& timestamp)
{
    // Times are compared as UTC: 12:00 at +02:00 is kept as 10:00, and the same instant given in
    // another zone is no change. Any invalid input becomes the null QDateTime.
    const QDateTime utc = timestamp.isValid() ? timestamp.toUTC() : QDateTime();
    // Validity is compared as well, so a switch between no time and a time is signalled even where
    // == takes the two for equal.
    if (utc == m_timestamp && utc.isValid() == m_timestamp.isValid())
        return;
    m_timestamp = utc;
    Q_EMIT timestampChanged();
}

void MailConvoItem::setRelated(const QJsonArray& related)
{
    // The comparison includes the order, so the same objects in another order count as a change.
    if (related == m_related)
        return;
    m_related = related;
    Q_EMIT relatedChanged();
}

void MailConvoItem::fromJson(const QJsonObject& object)
{
    // Each setter signals at once: a handler of textChanged still sees the previous read,
    // timestamp and related.
    setSenderGuid(object.value(QStringLiteral("senderGuid")).toString());
    setSenderType(EntitySemantics::entityTypeFromString(object.value(QStringLiteral("senderType")).toString()));
    setText(object.value(QStringLiteral("text")).toString());
    setRead(object.value(QStringLiteral("read")).toBool());
    setTimestamp(utcDateTimeFromString(object.value(QStringLiteral("time")).toString()));
    setRelated(object.value(QStringLiteral("related")).toArray());
}
