#pragma once

#include "session/cachedrecord.h"
#include "framework/workrecordvalues.h"
#include "framework/projectsemantics.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

// One project as every holder of the session shares it (see ProjectCache): loaded once, reloaded
// on the server's pushes, changed() after every answered load and every setter that changed a
// value. The task record without active state and tags.
//
// Created without parent and owned by QSharedPointer; its session never changes. GUI thread only.
class SharedProjectData : public CachedRecord
{
    Q_OBJECT

public:
    SharedProjectData();

    // The server properties a load asks for, in the order sent.
    static QStringList properties();

    // Asks the server for the project's properties; the answer assigns every field and emits
    // changed() once, also when no value differs. An empty answer changes nothing.
    void load(const QString& guid) override;
    // One object of a property answer as plain values, read on any thread.
    using Values = WorkRecordValues;
    static Values valuesOf(const QJsonObject& object);
    // Every field from values, without per-field signals; then changed().
    void assign(const Values& values);
    // assign(valuesOf(object)).
    void fromJson(const QJsonObject& object);
    // One property request for many records of the cache (see RecordBatchLoader).
    static bool requestMany(OrvoSession* session, const QStringList& guids, QObject* context,
                            const std::function<void(const QJsonArray&)>& answered, const std::function<void()>& failed);

    QString name() const { return m_name; }
    // The project's display number, not its guid.
    int id() const { return m_id; }
    ProjectSemantics::Priority priority() const { return m_priority; }
    ProjectSemantics::Status status() const { return m_status; }
    QColor color() const { return m_color; }
    // The colour text of color().rgba(), so that transparency survives.
    QString colorAsString() const;
    bool top() const { return m_top; }
    bool invoiced() const { return m_invoiced; }
    bool hasInvoices() const { return m_hasInvoices; }
    bool offered() const { return m_offered; }
    bool hasOffers() const { return m_hasOffers; }
    // A user guid.
    QString responsibleUser() const { return m_responsibleUser; }
    // Seconds.
    int estimatedEffort() const { return m_estimatedEffort; }
    QString rootProjectName() const { return m_rootProjectName; }

    // Each stores a differing value and emits changed(); an equal one changes nothing.
    void setName(const QString& name);
    void setId(int id);
    void setPriority(ProjectSemantics::Priority priority);
    void setStatus(ProjectSemantics::Status status);
    void setColor(const QColor& color);
    void setColorFromString(const QString& text);
    void setTop(bool top);
    void setInvoiced(bool invoiced);
    void setHasInvoices(bool hasInvoices);
    void setOffered(bool offered);
    void setHasOffers(bool hasOffers);
    void setResponsibleUser(const QString& userGuid);
    void setEstimatedEffort(int seconds);
    void setRootProjectName(const QString& name);

    // Every field equal.
    bool operator==(const SharedProjectData& other) const;
    bool operator!=(const SharedProjectData& other) const { return !(*this == other); }

private:
    QString m_name;
    int m_id = 0;
    ProjectSemantics::Priority m_priority = ProjectSemantics::Unknown;
    ProjectSemantics::Status m_status = ProjectSemantics::None;
    QColor m_color;
    bool m_top = false;
    bool m_invoiced = false;
    bool m_hasInvoices = false;
    bool m_offered = false;
    bool m_hasOffers = false;
    QString m_responsibleUser;
    int m_estimatedEffort = 0;
    QString m_rootProjectName;
};
