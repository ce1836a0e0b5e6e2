#pragma once

#include "session/cachedrecord.h"

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// One kanban board's own properties as every list row and editor of the session shares them
// (see BoardCache): loaded once, reloaded on the server's "BoardModified" push, changed() after
// every answered load and every setter that changed a value. The board's guid is the cache's
// key, not a field.
//
// Created without parent and owned by QSharedPointer. GUI thread only.
class SharedBoardData : public CachedRecord
{
    Q_OBJECT

public:
    SharedBoardData();

    // "name", "annotation", "color", "icon", "archived": what a load asks for.
    static QStringList properties();

    void load(const QString& guid) override;
    // Every field from one property object, a missing key clearing its field; then changed(),
    // also when nothing differs.
    void fromJson(const QJsonObject& object);

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    QString icon() const { return m_icon; }
    QColor color() const { return m_color; }
    bool archived() const { return m_archived; }
    // The colour text of color().rgba(), so that transparency survives.
    QString colorAsString() const;

    void setName(const QString& name);
    void setDescription(const QString& description);
    void setIcon(const QString& icon);
    void setColor(const QColor& color);
    void setColorFromString(const QString& text);
    void setArchived(bool archived);

    bool operator==(const SharedBoardData& other) const;
    bool operator!=(const SharedBoardData& other) const { return !(*this == other); }

private:
    QString m_name;
    QString m_description;
    QString m_icon;
    QColor m_color;
    bool m_archived = false;
};
