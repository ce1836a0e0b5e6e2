#pragma once

#include "framework/entitysemantics.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

// One message of an open conversation, as the conversation page shows it. Its guid is the row's
// key and is set once when the row is made; the rest is refilled from each reload of the window.
//
// GUI thread only.
class MailConvoItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(MailConvoItem* object READ object CONSTANT FINAL)
    Q_PROPERTY(QString guid READ guid NOTIFY guidChanged FINAL)
    Q_PROPERTY(QString senderGuid READ senderGuid NOTIFY senderGuidChanged FINAL)
    Q_PROPERTY(EntitySemantics::EntityType senderType READ senderType NOTIFY senderTypeChanged FINAL)
    /// Shown as Markdown by the page.
    Q_PROPERTY(QString text READ text NOTIFY textChanged FINAL)
    Q_PROPERTY(bool read READ read NOTIFY readChanged FINAL)
    /// UTC.
    Q_PROPERTY(QDateTime timestamp READ timestamp NOTIFY timestampChanged FINAL)
    /// The objects the message is attached to, each {"guid", "type"}.
    Q_PROPERTY(QJsonArray related READ related NOTIFY relatedChanged FINAL)

public:
    explicit MailConvoItem(QObject* parent = nullptr);

    MailConvoItem* object() { return this; }
    QString guid() const { return m_guid; }
    QString senderGuid() const { return m_senderGuid; }
    EntitySemantics::EntityType senderType() const { return m_senderType; }
    QString text() const { return m_text; }
    bool read() const { return m_read; }
    QDateTime timestamp() const { return m_timestamp; }
    QJsonArray related() const { return m_related; }

    // Each setter emits its signal only on a change.
    void setGuid(const QString& guid);
    void setSenderGuid(const QString& guid);
    void setSenderType(EntitySemantics::EntityType type);
    void setText(const QString& text);
    void setRead(bool read);
    // Stored as UTC.
    void setTimestamp(const QDateTime& timestamp);
    void setRelated(const QJsonArray& related);

    // One message of the server's window answer; its "msgGuid" is not read (the key stays).
    // Missing keys give empty values.
    void fromJson(const QJsonObject& object);

Q_SIGNALS:
    void guidChanged();
    void senderGuidChanged();
    void senderTypeChanged();
    void textChanged();
    void readChanged();
    void timestampChanged();
    void relatedChanged();

private:
    QString m_guid;
    QString m_senderGuid;
    EntitySemantics::EntityType m_senderType = EntitySemantics::EntityAny;
    QString m_text;
    bool m_read = false;
    QDateTime m_timestamp;
    QJsonArray m_related;
};
