/*
 * Holds the values of one billing line, converts them to and from JSON, and fills them from a task
 * or project on the server. Setters drop equal values before emitting, and some of their signals
 * mark the line dirty. Filling is a chain of asynchronous steps: load fetches the time efforts
 * unless the line has the offer style, requestTree asks for the work breakdown, and onTree turns
 * the answer into quantity, name and references. The efforts must be in before the tree is
 * requested, because onTree sums the hours from the backend's list as soon as the tree arrives.
 */
#include "lineitem.h"

#include "foundation/asyncresult.h"
#include "foundation/datetimeutils.h"
#include "session/dirtyobject.h"
#include "invoicing/invoicelocale.h"
#include "framework/invoicesemantics.h"
#include "foundation/localclock.h"
#include "timetracking/timeeffortbackend.h"
#include "timetracking/timeeffortobject.h"
#include "wbs/wbsclient.h"

#include <QHash>
#include <QMap>
#include <QStringList>

#include <chrono>
#include <cmath>

namespace {

// These two names are compared with a node's entityType and also serve as keys of the property
// request in requestTree, so both uses must keep the same spelling.
const QString TaskTypeName = QStringLiteral("task");
const QString ProjectTypeName = QStringLiteral("project");

// A reference comes either as an object with a guid or as the bare guid string; any other JSON
// value gives an empty string.
QString guidOfReference(const QJsonValue& reference)
{
    return reference.isObject() ? reference.toObject().value(QStringLiteral("guid")).toString()
                                : reference.toString();
}

// Callers pass the seconds of one node at a time, because rounding a total gives other hours: with
// an interval of 900, two nodes of 300 s give 0.25 + 0.25 = 0.5 hours, while their sum of 600 s
// would give 0.25.
double hoursOf(qint64 seconds, qint64 interval)
{
    return roundSecondsToHours(std::chrono::seconds(seconds), std::chrono::seconds(interval));
}

// The tree's invoices by guid; a later entry of a guid replaces an earlier one.
QHash<QString, QJsonObject> invoiceTable(const QJsonObject& tree)
{
    QHash<QString, QJsonObject> table;
    for (const QJsonValue& entry : tree.value(QStringLiteral("invoices")).toArray()) {
        const QJsonObject invoice = entry.toObject();
        const QString guid = invoice.value(QStringLiteral("guid")).toString();
        // An entry without a guid is left out, so a node's unreadable invoice reference, which
        // becomes an empty guid, cannot match it and is treated like an invoice the table lacks.
        if (!guid.isEmpty())
            table.insert(guid, invoice);
    }
    return table;
}

// A node counts as invoiced by any invoice that is not archived; an invoice the table lacks is
// taken as live, so an unknown invoice never lets a node be billed twice.
bool isInvoiced(const QJsonObject& node, const QHash<QString, QJsonObject>& invoices)
{
    // One invoice that is not archived is enough; a node with an empty or absent list is not
    // invoiced.
    for (const QJsonValue& invoice : node.value(QStringLiteral("invoices")).toArray()) {
        const QString status = invoices.value(invoice.toString()).value(QStringLiteral("status")).toString();
        if (InvoiceSemantics::instance()->statusFromValue(status) != InvoiceSemantics::Deprecated)
            return true;
    }
    return false;
}

// Visits a node before its children, which follow in array order. A return inside the visitor
// skips that node alone: its children are still visited, so an uninvoiced task below an invoiced
// one is found.
template<class Visit>
void walkTree(const QJsonObject& node, const Visit& visit)
{
    visit(node);
    for (const QJsonValue& child : node.value(QStringLiteral("children")).toArray())
        walkTree(child.toObject(), visit);
}

qint64 estimatedSeconds(const QJsonObject& node)
{
    const QJsonValue value =
        node.value(QStringLiteral("additionalProperties")).toObject().value(QStringLiteral("estimatedEffort"));
    const double seconds = value.toDouble(0);
    // Only a whole JSON number counts: 1800 gives 1800 seconds, while 1800.5, a string or a
    // missing estimate gives 0.
    if (!value.isDouble() || std::trunc(seconds) != seconds)
        return 0;
    return static_cast<qint64>(seconds);
}

} // namespace

LineItem::LineItem(QObject* parent)
    : SessionObject(parent)
    , m_dirtyObject(new DirtyObject(this))
{
    // These signals share one signature, which lets a single loop connect them. References, deep
    // and the offer style are absent from the list, so changing them alone does not make the line
    // dirty.
    for (auto signal : {&LineItem::guidChanged, &LineItem::nameChanged, &LineItem::descriptionChanged,
                        &LineItem::quantityChanged, &LineItem::rateChanged, &LineItem::taxesChanged,
                        &LineItem::spawnAsTypeChanged})
        connect(this, signal, m_dirtyObject, &DirtyObject::setToDirty);
    // The sum is computed on demand and has no setter, so its change signal is forwarded from its
    // two factors.
    connect(this, &LineItem::rateChanged, this, &LineItem::sumCostChanged);
    connect(this, &LineItem::quantityChanged, this, &LineItem::sumCostChanged);
}

QString LineItem::quantityText() const
{
    return InvoiceLocale::amount(m_quantity);
}

QString LineItem::rateText() const
{
    return InvoiceLocale::amount(m_rate);
}

QString LineItem::sumCostText() const
{
    // Multiplies the stored values, not the displayed texts: a quantity of 1.254 at a rate of 100
    // gives 125.4, although the quantity is shown with two decimals.
    return InvoiceLocale::amount(m_quantity * m_rate);
}

QString LineItem::taxesShorthand() const
{
    if (m_taxes.isEmpty())
        return QString();
    QStringList names;
    for (const QJsonValue& tax : m_taxes)
        names << tax.toObject().value(QStringLiteral("name")).toString();
    return QLatin1Char('+') + names.join(QStringLiteral(", "));
}

void LineItem::setGuid(const QString& guid)
{
    if (guid == m_guid)
        return;
    m_guid = guid;
    Q_EMIT guidChanged();
}

void LineItem::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void LineItem::setDescription(const QString& description)
{
    if (description == m_description)
        return;
    m_description = description;
    Q_EMIT descriptionChanged();
}

void LineItem::setQuantity(double quantity)
{
    if (qFuzzyCompare(quantity, m_quantity))
        return;
    m_quantity = quantity;
    Q_EMIT quantityChanged();
}

void LineItem::setRate(double rate)
{
    if (qFuzzyCompare(rate, m_rate))
        return;
    m_rate = rate;
    Q_EMIT rateChanged();
}

void LineItem::setTaxes(const QJsonArray& taxes)
{
    if (taxes == m_taxes)
        return;
    m_taxes = taxes;
    Q_EMIT taxesChanged();
}

void LineItem::setSpawnAsType(EntitySemantics::EntityType type)
{
    if (type == m_spawnAsType)
        return;
    m_spawnAsType = type;
    Q_EMIT spawnAsTypeChanged();
}

void LineItem::setInvoiceOfferStyle(bool offer)
{
    if (offer == m_invoiceOfferStyle)
        return;
    m_invoiceOfferStyle = offer;
    Q_EMIT invoiceOfferStyleChanged();
}

void LineItem::setQuantityText(const QString& text)
{
    double value = 0;
    const bool ok = InvoiceLocale::read(text, &value);
    if (ok && qFuzzyCompare(value, m_quantity))
        return;
    if (!ok) {
        // The field shows the value it keeps.
        Q_EMIT quantityChanged();
        return;
    }
    setQuantity(value);
}

void LineItem::setRateText(const QString& text)
{
    double value = 0;
    const bool ok = InvoiceLocale::read(text, &value);
    if (ok && qFuzzyCompare(value, m_rate))
        return;
    if (!ok) {
        Q_EMIT rateChanged();
        return;
    }
    setRate(value);
}

void LineItem::setReferencedTasks(const QJsonArray& guids)
{
    if (guids == m_referencedTasks)
        return;
    m_referencedTasks = guids;
    Q_EMIT referencedTasksChanged();
}

void LineItem::setReferencedProjects(const QJsonArray& guids)
{
    if (guids == m_referencedProjects)
        return;
    m_referencedProjects = guids;
    Q_EMIT referencedProjectsChanged();
}

void LineItem::setDeep(bool deep)
{
    if (deep == m_deep)
        return;
    m_deep = deep;
    Q_EMIT deepChanged();
}

QJsonObject LineItem::toJson() const
{
    QJsonObject object{{QStringLiteral("guid"), m_guid},
                       {QStringLiteral("annotation"), m_description},
                       {QStringLiteral("name"), m_name},
                       {QStringLiteral("quantity"), m_quantity},
                       {QStringLiteral("rate"), m_rate},
                       {QStringLiteral("taxes"), m_taxes},
                       {QStringLiteral("lineItemReferences"),
                        QJsonObject{{QStringLiteral("tasks"), m_referencedTasks},
                                    {QStringLiteral("projects"), m_referencedProjects}}}};
    // The spawn type is written for offers only; an invoice line keeps its value in memory but
    // leaves the key out.
    if (m_invoiceOfferStyle)
        object.insert(QStringLiteral("spawnAsType"), EntitySemantics::stringFromEntityType(m_spawnAsType));
    return object;
}

void LineItem::fromJson(const QJsonObject& object)
{
    setGuid(object.value(QStringLiteral("guid")).toString());
    setDescription(object.value(QStringLiteral("annotation")).toString());
    setName(object.value(QStringLiteral("name")).toString());
    setQuantity(object.value(QStringLiteral("quantity")).toDouble(0));
    setRate(object.value(QStringLiteral("rate")).toDouble(0));
    setTaxes(object.value(QStringLiteral("taxes")).toArray());
    setSpawnAsType(EntitySemantics::entityTypeFromString(object.value(QStringLiteral("spawnAsType")).toString()));

    const QJsonObject references = object.value(QStringLiteral("lineItemReferences")).toObject();
    const QJsonArray tasks = references.value(QStringLiteral("tasks")).toArray();
    const QJsonArray projects = references.value(QStringLiteral("projects")).toArray();
    // Tasks take precedence: when both lists are filled, the projects are dropped. The deep flag
    // is read from a project reference only, so a task reference resets it.
    if (!tasks.isEmpty()) {
        setReferencedTasks({guidOfReference(tasks.first())});
        setReferencedProjects({});
        setDeep(false);
    } else if (!projects.isEmpty()) {
        const QJsonValue first = projects.first();
        setReferencedProjects({guidOfReference(first)});
        setDeep(first.toObject().value(QStringLiteral("deep")).toBool(false));
        setReferencedTasks({});
    }
    // Has to come last, since the setters above mark the line dirty whenever a loaded value
    // differs from the old one.
    m_dirtyObject->clear();
}

// Filling from the work-breakdown tree ------------------------------------------------------------

void LineItem::loadFromTask(const QString& guid, qint64 interval)
{
    load(guid, interval, Source::Task);
}

void LineItem::loadFromProject(const QString& guid, qint64 interval)
{
    load(guid, interval, Source::Project);
}

void LineItem::load(const QString& guid, qint64 interval, Source source)
{
    if (!session())
        return;
    // An offer is computed from the estimates in the tree, so it needs no efforts and goes
    // straight to the tree.
    if (m_invoiceOfferStyle) {
        requestTree(guid, interval, source);
        return;
    }
    // Made on the first fill only: most lines never count efforts, and every backend follows
    // the effort pushes.
    if (!m_effortBackend) {
        m_effortBackend = new TimeEffortBackend(this);
        m_effortBackend->setSession(session());
        busyObject()->connectBusyObjects({m_effortBackend->busyObject()});
    }
    m_effortBackend->setSourceObjectGuid(guid);
    AsyncResult* efforts = m_effortBackend->load();
    // The backend builds its list after its module is gone, so its busy state alone does not
    // say the efforts are in: the tree waits for the list itself. Without the efforts the line
    // keeps its values.
    busyObject()->busy();
    // Requests the tree before releasing the busy state, so the client's own busy period begins
    // first and the line does not look finished in between. The release also happens on failure;
    // otherwise the line would stay busy.
    const auto counted = [this, efforts, guid, interval, source] {
        if (efforts->isSuccess())
            requestTree(guid, interval, source);
        busyObject()->idle();
    };
    // A result that has already finished is handled at once instead of waiting for its signal. The
    // connection uses the line as context, so nothing runs after the line is destroyed.
    if (efforts->isFinished())
        counted();
    else
        connect(efforts, &AsyncResult::finished, this, counted);
}

void LineItem::requestTree(const QString& guid, qint64 interval, Source source)
{
    auto* client = session() ? session()->createClient<AppServer::WbsClient>(OrvoSession::Main) : nullptr;
    if (!client)
        return;
    busyObject()->busyDuringObjectLifetime(client);
    connect(client, &AppServer::WbsClient::loadTreeResult, this,
            [this, interval, source](const QJsonObject&, const QJsonObject& tree) { onTree(tree, interval, source); });
    // Estimates of projects are requested only when filling from a project. An estimate missing
    // from the answer counts as 0 in estimatedSeconds.
    QMap<QString, QStringList> properties{{TaskTypeName, {QStringLiteral("estimatedEffort")}}};
    if (source == Source::Project)
        properties.insert(ProjectTypeName, {QStringLiteral("estimatedEffort")});
    client->loadTree(guid, QString(), {}, {}, properties);
    client->setDone();
}

void LineItem::onTree(const QJsonObject& tree, qint64 interval, Source source)
{
    const QJsonObject root = tree.value(QStringLiteral("rootNode")).toObject();
    const QHash<QString, QJsonObject> invoices = invoiceTable(tree);

    if (source == Source::Project) {
        // Deep is set when at least one direct child of the project is a task not invoiced yet;
        // tasks further down do not influence it.
        bool deep = false;
        for (const QJsonValue& child : root.value(QStringLiteral("children")).toArray()) {
            const QJsonObject node = child.toObject();
            if (node.value(QStringLiteral("entityType")).toString() == TaskTypeName && !isInvoiced(node, invoices)) {
                deep = true;
                break;
            }
        }
        setDeep(deep);
    }

    // Gathers the nodes still to be billed, each guid once. The set decides whose efforts are
    // counted, while the two arrays become the references; when filling from a task, project nodes
    // enter the set but not the references.
    QSet<QString> collected;
    QJsonArray tasks;
    QJsonArray projects;
    walkTree(root, [&](const QJsonObject& node) {
        const QString guid = node.value(QStringLiteral("guid")).toString();
        if (isInvoiced(node, invoices) || collected.contains(guid))
            return;
        collected.insert(guid);
        const QString type = node.value(QStringLiteral("entityType")).toString();
        if (type == TaskTypeName)
            tasks.append(guid);
        else if (type == ProjectTypeName && source == Source::Project)
            projects.append(guid);
    });

    // The offer branch adds up the estimates of the whole tree, invoiced nodes included, whereas
    // the invoice branch counts only collected nodes.
    setQuantity(m_invoiceOfferStyle ? calculateEstimatedHours(root, interval)
                                    : calculateNonInvoicedHours(m_effortBackend, collected, root, interval));
    setName(root.value(QStringLiteral("name")).toString());
    setReferencedTasks(tasks);
    setReferencedProjects(projects);
}

double LineItem::calculateNonInvoicedHours(TimeEffortBackend* efforts, const QSet<QString>& guids,
                                           const QJsonObject& node, qint64 interval)
{
    // Taken once, so that the durations of all efforts are measured against the same moment.
    const QDateTime now = LocalClock::nowUtc();
    double hours = 0;
    walkTree(node, [&](const QJsonObject& visited) {
        const QString guid = visited.value(QStringLiteral("guid")).toString();
        if (!guids.contains(guid))
            return;
        qint64 seconds = 0;
        // Without a backend the node has no efforts and contributes no seconds.
        const QStringList effortGuids = efforts ? efforts->effortGuidsByContext.values(guid) : QStringList();
        for (const QString& effortGuid : effortGuids) {
            if (const TimeEffortPtr effort = efforts->timeEffortFromGuid(effortGuid))
                seconds += effort->duration(now);
        }
        // The efforts of one node are summed before rounding: 400 s and 300 s with an interval of
        // 900 give 700 s, billed as 0.25 hours rather than 0.5.
        hours += hoursOf(seconds, interval);
    });
    return hours;
}

double LineItem::calculateEstimatedHours(const QJsonObject& node, qint64 interval)
{
    double hours = 0;
    // A parent's own estimate is added to those of its children. With an interval of 3600,
    // estimates of 5400 s and 1800 s give 2 + 1 = 3 hours.
    walkTree(node, [&](const QJsonObject& visited) { hours += hoursOf(estimatedSeconds(visited), interval); });
    return hours;
}
