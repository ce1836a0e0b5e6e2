#pragma once

#include "framework/entitysemantics.h"
#include "session/sessionobject.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

class DirtyObject;
class TimeEffortBackend;

// One line of an invoice or offer: a name, a Markdown annotation, quantity × rate, the taxes of
// the line and the tasks or projects it bills. It travels as a line-item object (toJson,
// fromJson) inside the document's "lineItems".
//
// A line fills itself from a task or project (loadFromTask, loadFromProject): name, references
// and quantity in hours, for an invoice from the time efforts not billed yet, for an offer from
// the estimates; each object's seconds are rounded up to the billing interval on their own.
//
// Every change of guid, name, description, quantity, rate, taxes or spawnAsType makes the line
// dirty; fromJson leaves it clean. Quantity and rate texts are those of InvoiceLocale.
//
// GUI thread only.
class LineItem : public SessionObject
{
    Q_OBJECT
    Q_PROPERTY(LineItem* object READ object CONSTANT)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    Q_PROPERTY(QString guid READ guid WRITE setGuid NOTIFY guidChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    Q_PROPERTY(double quantity READ quantity WRITE setQuantity NOTIFY quantityChanged)
    Q_PROPERTY(QString quantityText READ quantityText WRITE setQuantityText NOTIFY quantityChanged)
    Q_PROPERTY(double rate READ rate WRITE setRate NOTIFY rateChanged)
    Q_PROPERTY(QString rateText READ rateText WRITE setRateText NOTIFY rateChanged)
    Q_PROPERTY(QString sumCostText READ sumCostText NOTIFY sumCostChanged)
    Q_PROPERTY(QJsonArray referencedTasks READ referencedTasks NOTIFY referencedTasksChanged)
    Q_PROPERTY(QJsonArray referencedProjects READ referencedProjects NOTIFY referencedProjectsChanged)
    Q_PROPERTY(QJsonArray taxes READ taxes WRITE setTaxes NOTIFY taxesChanged)
    Q_PROPERTY(QString taxesShorthand READ taxesShorthand NOTIFY taxesChanged)
    Q_PROPERTY(bool deep READ deep NOTIFY deepChanged)
    Q_PROPERTY(EntitySemantics::EntityType spawnAsType READ spawnAsType WRITE setSpawnAsType NOTIFY spawnAsTypeChanged)
    Q_PROPERTY(bool invoiceOfferStyle READ invoiceOfferStyle WRITE setInvoiceOfferStyle NOTIFY invoiceOfferStyleChanged)

public:
    explicit LineItem(QObject* parent = nullptr);

    LineItem* object() { return this; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }
    // The line's own time efforts (of the object it was last filled from); null until an invoice
    // line is first filled, since every backend follows the effort pushes and most lines never
    // count efforts.
    TimeEffortBackend* effortBackend() const { return m_effortBackend; }

    QString guid() const { return m_guid; }
    QString name() const { return m_name; }
    QString description() const { return m_description; }
    double quantity() const { return m_quantity; }
    QString quantityText() const;
    double rate() const { return m_rate; }
    QString rateText() const;
    // quantity × rate with two decimals; neither discount nor taxes enter it.
    QString sumCostText() const;
    QJsonArray referencedTasks() const { return m_referencedTasks; }
    QJsonArray referencedProjects() const { return m_referencedProjects; }
    QJsonArray taxes() const { return m_taxes; }
    // "+USt., MwSt" for the taxes USt. and MwSt; empty without taxes.
    QString taxesShorthand() const;
    bool deep() const { return m_deep; }
    EntitySemantics::EntityType spawnAsType() const { return m_spawnAsType; }
    bool invoiceOfferStyle() const { return m_invoiceOfferStyle; }

    void setGuid(const QString& guid);
    void setName(const QString& name);
    void setDescription(const QString& description);
    // Values within a relative 1e-12 count as equal; 0 equals only 0.
    void setQuantity(double quantity);
    void setRate(double rate);
    // Text the locale cannot read keeps the value and still emits the change signal, so that
    // the field shows the stored value again.
    void setQuantityText(const QString& text);
    void setRateText(const QString& text);
    void setTaxes(const QJsonArray& taxes);
    void setSpawnAsType(EntitySemantics::EntityType type);
    void setInvoiceOfferStyle(bool offer);
    void setReferencedTasks(const QJsonArray& guids);
    void setReferencedProjects(const QJsonArray& guids);
    void setDeep(bool deep);

    QJsonObject toJson() const;
    // Only the first reference counts; the line is clean afterwards.
    void fromJson(const QJsonObject& object);

    // Fill the line from a task or project: interval is the billing interval in whole seconds
    // (0 or less: none). They return at once; the line is busy until it is filled.
    void loadFromTask(const QString& guid, qint64 interval);
    void loadFromProject(const QString& guid, qint64 interval);

    // Hours of the efforts booked on the nodes of guids, each node rounded on its own.
    static double calculateNonInvoicedHours(TimeEffortBackend* efforts, const QSet<QString>& guids,
                                            const QJsonObject& node, qint64 interval);
    // Hours of the estimates of every node of the tree, each rounded on its own.
    static double calculateEstimatedHours(const QJsonObject& node, qint64 interval);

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
    void requestTree(const QString& guid, qint64 interval, Source source);
    void onTree(const QJsonObject& tree, qint64 interval, Source source);

    DirtyObject* m_dirtyObject;
    TimeEffortBackend* m_effortBackend = nullptr;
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
