#pragma once

#include "session/cachedrecord.h"
#include "framework/workrecordvalues.h"
#include "framework/tasksemantics.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// Whether a list of invoice or offer objects names at least one whose "status" is not
// "deprecated"; false for an empty list. An element without a known status counts as not
// deprecated.
bool anyNotDeprecated(const QJsonArray& documents);

// One task as every holder of the session shares it (see TaskCache): loaded once, reloaded on
// the server's pushes, changed() after every answered load and every setter that changed a
// value. Holders keep the shared pointer, follow changed() and read the getters.
//
// Created without parent and owned by QSharedPointer; its session never changes. GUI thread only.
class SharedTaskData : public CachedRecord
{
    Q_OBJECT

public:
    SharedTaskData();

    // The server properties a load asks for, in the order sent.
    static QStringList properties();

    // Asks the server for the task's properties; the answer assigns every field and emits
    // changed() once, also when no value differs. An empty answer changes nothing.
    void load(const QString& guid) override;
    // One object of a property answer as plain values, read on any thread (see WorkRecordValues).
    struct Values : WorkRecordValues
    {
        bool active = false;
        QJsonArray tags;
    };
    static Values valuesOf(const QJsonObject& object);
    // Every field from values, without per-field signals; then changed().
    void assign(const Values& values);
    // assign(valuesOf(object)).
    void fromJson(const QJsonObject& object);
    // One property request for many records of the cache (see RecordBatchLoader).
    static bool requestMany(OrvoSession* session, const QStringList& guids, QObject* context,
                            const std::function<void(const QJsonArray&)>& answered, const std::function<void()>& failed);

    QString name() const { return m_name; }
    // The task's display number, not its guid.
    int id() const { return m_id; }
    TaskSemantics::Priority priority() const { return m_priority; }
    TaskSemantics::Status status() const { return m_status; }
    QColor color() const { return m_color; }
    // The colour text of color().rgba(), so that transparency survives.
    QString colorAsString() const;
    bool top() const { return m_top; }
    bool invoiced() const { return m_invoiced; }
    bool hasInvoices() const { return m_hasInvoices; }
    bool offered() const { return m_offered; }
    bool hasOffers() const { return m_hasOffers; }
    bool active() const { return m_active; }
    // A user guid.
    QString responsibleUser() const { return m_responsibleUser; }
    // Seconds.
    int estimatedEffort() const { return m_estimatedEffort; }
    QJsonArray tags() const { return m_tags; }
    QString rootProjectName() const { return m_rootProjectName; }

    // Each stores a differing value and emits changed(); an equal one changes nothing.
    void setName(const QString& name);
    void setId(int id);
    void setPriority(TaskSemantics::Priority priority);
    void setStatus(TaskSemantics::Status status);
    void setColor(const QColor& color);
    void setColorFromString(const QString& text);
    void setTop(bool top);
    void setInvoiced(bool invoiced);
    void setHasInvoices(bool hasInvoices);
    void setOffered(bool offered);
    void setHasOffers(bool hasOffers);
    void setActive(bool active);
    void setResponsibleUser(const QString& userGuid);
    void setEstimatedEffort(int seconds);
    // Arrays compare element by element, order included.
    void setTags(const QJsonArray& tags);
    void setRootProjectName(const QString& name);

    // Every field equal.
    bool operator==(const SharedTaskData& other) const;
    bool operator!=(const SharedTaskData& other) const { return !(*this == other); }

private:
    QString m_name;
    int m_id = 0;
    TaskSemantics::Priority m_priority = TaskSemantics::Unknown;
    TaskSemantics::Status m_status = TaskSemantics::None;
    QColor m_color;
    bool m_top = false;
    bool m_invoiced = false;
    bool m_hasInvoices = false;
    bool m_offered = false;
    bool m_hasOffers = false;
    bool m_active = false;
    QString m_responsibleUser;
    int m_estimatedEffort = 0;
    QJsonArray m_tags;
    QString m_rootProjectName;
};
