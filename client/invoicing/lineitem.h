#pragma once

#include "framework/entitysemantics.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QString>

class DirtyObject;
class TimeEffortBackend;

// One line of an invoice or an offer: name, annotation, quantity, rate per unit, its taxes, the
// tasks or projects it bills and, on an offer, what a spawned project makes of it. The editor
// owns its lines in a list model whose roles are the properties below.
//
// A line fills itself from a task or project (loadFromTask, loadFromProject): for an invoice the
// hours are the efforts booked on the parts no live invoice covers yet, for an offer the
// estimates of the whole tree; each object's seconds are rounded up to the billing interval on
// their own before they are added.
//
// Number texts are German ("1.234,50") and typed numbers are read the same way; an unreadable
// text keeps the value and announces it again so the field shows it.
//
// GUI thread only.
class LineItem : public SessionObject
{
    Q_OBJECT
    /// The line itself, for delegates.
    Q_PROPERTY(LineItem* object READ object CONSTANT)
    /// Unsaved changes of the line.
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    /// The line's own stored entity; empty for a line not yet stored.
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    /// Markdown annotation.
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(double quantity READ quantity WRITE setQuantity NOTIFY quantityChanged)
    /// The quantity as German text with two decimals.
    Q_PROPERTY(QString quantityText READ quantityText WRITE setQuantityText NOTIFY quantityChanged)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY rateChanged)
    /// The rate as German text with two decimals.
    Q_PROPERTY(QString rateText READ rateText WRITE setRateText NOTIFY rateChanged)
    /// Quantity times rate, before discount and taxes, as German text.
    Q_PROPERTY(QString sumCostText READ sumCostText NOTIFY sumCostChanged)
    /// Guids of the tasks the line bills.
    Q_PROPERTY(QJsonArray referencedTasks READ referencedTasks NOTIFY referencedTasksChanged)
    /// Guids of the projects the line bills.
    Q_PROPERTY(QJsonArray referencedProjects READ referencedProjects NOTIFY referencedProjectsChanged)
    /// Tax objects of the line.
    Q_PROPERTY(QJsonArray taxes READ taxes WRITE setTaxes NOTIFY taxesChanged)
    /// "+USt., MwSt": the tax names after a plus sign; empty without taxes.
    Q_PROPERTY(QString taxesShorthand READ taxesShorthand NOTIFY taxesChanged)
    /// A project with a direct subtask not invoiced yet: the line can be replaced by its subtasks.
    Q_PROPERTY(bool deep READ deep NOTIFY deepChanged)
    /// Offers: what a spawned project makes of the line (task, project or nothing).
    Q_PROPERTY(EntitySemantics::EntityType spawnAsType READ spawnAsType WRITE setSpawnAsType NOTIFY spawnAsTypeChanged)
    /// False: an invoice line; true: an offer line.
    Q_PROPERTY(bool invoiceOfferStyle READ invoiceOfferStyle WRITE setInvoiceOfferStyle NOTIFY invoiceOfferStyleChanged)

public:
    explicit LineItem(QObject* parent = nullptr);

    LineItem* object() { return this; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    QString guid() const { return m_guid; }
    QString name() const { return m_name; }
    QString description() const { return m_description; }
    double quantity() const { return m_quantity; }
    QString quantityText() const;
    double rate() const { return m_rate; }
    QString rateText() const;
    QString sumCostText() const;
    QJsonArray referencedTasks() const { return m_referencedTasks; }
    QJsonArray referencedProjects() const { return m_referencedProjects; }
    QJsonArray taxes() const { return m_taxes; }
    QString taxesShorthand() const;
    bool deep() const { return m_deep; }
    EntitySemantics::EntityType spawnAsType() const { return m_spawnAsType; }
    bool invoiceOfferStyle() const { return m_invoiceOfferStyle; }

    // Each emits only on a change; doubles within a relative 1e-12 count as equal (0 equals
    // only 0).
    void setGuid(const QString& guid);
    void setName(const QString& name);
    void setDescription(const QString& description);
    void setQuantity(double quantity);
    void setRate(double rate);
    void setTaxes(const QJsonArray& taxes);
    void setSpawnAsType(EntitySemantics::EntityType type);
    void setInvoiceOfferStyle(bool offer);
    void setQuantityText(const QString& text);
    void setRateText(const QString& text);
    void setReferencedTasks(const QJsonArray& guids);
    void setReferencedProjects(const QJsonArray& guids);
    void setDeep(bool deep);

    // The line-item object of the wire; "spawnAsType" only on an offer line, "deep" never.
    QJsonObject toJson() const;
    // Reads a line-item object (missing keys give the defaults, only the first reference counts)
    // and leaves the line clean.
    void fromJson(const QJsonObject& object);

    // Fill the line from a task or project later (interval: the billing interval in seconds, 0
    // or less for none); the line is busy until done. Without a session nothing happens.
    void loadFromTask(const QString& guid, qint64 interval);
    void loadFromProject(const QString& guid, qint64 interval);

    // Hours of the efforts efforts holds for the nodes of the tree at node whose guid is in
    // guids, each node's seconds rounded to the interval on their own.
    static double calculateNonInvoicedHours(TimeEffortBackend* efforts, const QSet<QString>& guids,
                                            const QJsonObject& node, qint64 interval);
    // Hours of the "estimatedEffort" of every node of the tree at node, each rounded on its own.
    static double calculateEstimatedHours(const QJsonObject& node, qint64 interval);

    // The German locale all lines format and read numbers with.
    static const QLocale& locale();

Q_SIGNALS:
    void guidChanged();
    void nameChanged();
    void descriptionChanged();
    void quantityChanged();
    void rateChanged();
    void sumCostChanged();
    void taxesChanged();
    void deepChanged();
    void spawnAsTypeChanged();
    void invoiceOfferStyleChanged();
    void referencedTasksChanged();
    void referencedProjectsChanged();

private:
    enum class Source
    {
        Task,
        Project
    };

    void load(const QString& guid, qint64 interval, Source source);
    void onTree(const QJsonObject& root, qint64 interval, Source source);

    DirtyObject* m_dirtyObject;
    // The efforts of the object last filled from; made on the first fill of an invoice line.
    TimeEffortBackend* m_efforts = nullptr;
    QString m_guid;
    QString m_name;
    QString m_description;
    double m_quantity = 0;
    double m_rate = 0;
    QJsonArray m_taxes;
    QJsonArray m_referencedTasks;
    QJsonArray m_referencedProjects;
    bool m_deep = false;
    EntitySemantics::EntityType m_spawnAsType = EntitySemantics::EntityTask;
    bool m_invoiceOfferStyle = false;
};
