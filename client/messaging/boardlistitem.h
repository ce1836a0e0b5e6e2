#pragma once

#include "session/sharedboarddata.h"
#include "session/sessionobject.h"

#include <QColor>
#include <QJsonObject>
#include <QSharedPointer>
#include <QString>

// One board as QML shows it: a thin view of a board record. A shared item takes the session's
// cached record of its guid, so that a rename anywhere shows in every row at once; an unshared
// one (the board editor's) holds a private record that only its owner changes and loads, and
// keeps it when the guid changes.
//
// GUI thread only.
class BoardListItem : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(BoardListItem* object READ object CONSTANT)
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    /// Whether the board has a colour to show: a board without one has an invalid colour, which
    /// QML would draw black.
    Q_PROPERTY(bool hasColor READ hasColor NOTIFY changed)
    Q_PROPERTY(QString icon READ icon WRITE setIcon NOTIFY changed)
    Q_PROPERTY(bool archived READ archived WRITE setArchived NOTIFY changed)

public:
    explicit BoardListItem(QObject* parent = nullptr, bool shared = true);

    BoardListItem* object() { return this; }
    QString guid() const { return m_guid; }
    void setGuid(const QString& guid);
    // Null before the session is set.
    QSharedPointer<SharedBoardData> record() const { return m_record; }

    // Takes the record that the item's mode and guid call for.
    void aquireSharedData();
    void load();
    void fromJson(const QJsonObject& object);

    QString name() const;
    QString description() const;
    QColor color() const;
    bool hasColor() const { return color().isValid() && color().alpha() > 0; }
    QString icon() const;
    bool archived() const;
    QString colorAsString() const;

    void setName(const QString& name);
    void setDescription(const QString& description);
    void setColor(const QColor& color);
    void setColorFromString(const QString& text);
    void setIcon(const QString& icon);
    void setArchived(bool archived);

Q_SIGNALS:
    void guidChanged();
    void changed();

protected:
    void onSessionChanged() override;

private:
    void hold(const QSharedPointer<SharedBoardData>& record);

    QString m_guid;
    QSharedPointer<SharedBoardData> m_record;
    bool m_load;
    bool m_shared;
};
