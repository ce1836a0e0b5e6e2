/*
 * Translates project statuses and priorities between enum values, registry names, German texts,
 * icons and weights. Two constant tables hold the client's side, and the server's names come from
 * StatusDb and PriorityDb. The constructor runs the enum-to-name functions over the real values
 * and stores the results reversed, so name-to-enum lookups read that snapshot while enum-to-name
 * lookups ask the registry each time. Values without a match give an empty text, None, Unknown or
 * weight 0.
 */
#include "projectsemantics.h"

#include "schema/prioritydb.h"
#include "schema/prioritytype.h"
#include "schema/statusdb.h"

#include <QCoreApplication>

// Named apart from the task vocabulary's tables, which the unity build compiles beside them.
namespace {

struct ProjectStatusForm
{
    ProjectSemantics::Status status;
    // The status type's id in the server's registry.
    int registryId;
    // Source text for the translation lookup, marked but not yet translated; statusText()
    // translates it on each call.
    const char* text;
    const char* icon;
};

// Rows are found by their status, so their order is free. The context string must equal the one
// statusText() passes to translate(), or the lookup misses the translation.
const ProjectStatusForm ProjectStatusForms[] = {
    {ProjectSemantics::Open, 3, QT_TRANSLATE_NOOP("ProjectSemantics", "In Planung"), "community/math-compass"},
    {ProjectSemantics::InProgress, 6, QT_TRANSLATE_NOOP("ProjectSemantics", "In Bearbeitung"), "community/update"},
    {ProjectSemantics::Paused, 8, QT_TRANSLATE_NOOP("ProjectSemantics", "Pausiert"),
     "community/motion-pause-outline"},
    {ProjectSemantics::Closed, 4, QT_TRANSLATE_NOOP("ProjectSemantics", "Abgeschlossen"), "community/check-all"},
    {ProjectSemantics::Deprecated, 10, QT_TRANSLATE_NOOP("ProjectSemantics", "Veraltet"),
     "community/minus-circle-outline"},
};

// Indexed by priority minus Low, so the order must follow the enumeration: Critical (4) reads
// entry 3.
const char* const ProjectPriorityTexts[] = {
    QT_TRANSLATE_NOOP("ProjectSemantics", "Niedrig"),
    QT_TRANSLATE_NOOP("ProjectSemantics", "Normal"),
    QT_TRANSLATE_NOOP("ProjectSemantics", "Hoch"),
    QT_TRANSLATE_NOOP("ProjectSemantics", "Kritisch"),
};

// The row of a value that is exactly one status; null for None and for masks.
const ProjectStatusForm* statusForm(ProjectSemantics::Status status)
{
    for (const ProjectStatusForm& form : ProjectStatusForms) {
        // Whole-value comparison, not a bit test: Open | Paused is 5, which equals no row.
        if (form.status == status)
            return &form;
    }
    return nullptr;
}

bool isPriority(ProjectSemantics::Priority priority)
{
    return priority >= ProjectSemantics::Low && priority <= ProjectSemantics::Critical;
}

} // namespace

ProjectSemantics::ProjectSemantics()
{
    // A status or priority added to the enumeration must join these lists too, or its name will
    // not be found again.
    for (Priority priority : {Low, Normal, High, Critical})
        m_priorityByValue.insert(valueFromPriority(priority), priority);
    for (Status status : {Open, InProgress, Closed, Paused, Deprecated})
        m_statusByValue.insert(valueFromStatus(status), status);
}

ProjectSemantics* ProjectSemantics::instance()
{
    static ProjectSemantics semantics;
    return &semantics;
}

QString ProjectSemantics::valueFromStatus(Status status)
{
    const ProjectStatusForm* form = statusForm(status);
    return form ? AppServer::StatusDb::instance()->statusNameFromId(form->registryId) : QString();
}

QString ProjectSemantics::valueFromPriority(Priority priority)
{
    // The priority types' ids are the enumeration's values.
    return isPriority(priority) ? AppServer::PriorityDb::instance()->priorityNameFromId(priority) : QString();
}

ProjectSemantics::Status ProjectSemantics::statusFromValue(const QString& value) const
{
    // An empty text never names a status, also while the registry was empty at construction.
    return value.isEmpty() ? None : m_statusByValue.value(value, None);
}

QString ProjectSemantics::iconSourceFromStatus(Status status) const
{
    const ProjectStatusForm* form = statusForm(status);
    return form ? QString::fromLatin1(form->icon) : QString();
}

QString ProjectSemantics::statusText(Status status) const
{
    const ProjectStatusForm* form = statusForm(status);
    return form ? QCoreApplication::translate("ProjectSemantics", form->text) : QString();
}

ProjectSemantics::Priority ProjectSemantics::priorityFromValue(const QString& value) const
{
    // Names missing from the registry were all stored under the empty key, so an empty text must
    // not reach the table.
    return value.isEmpty() ? Unknown : m_priorityByValue.value(value, Unknown);
}

QString ProjectSemantics::priorityText(Priority priority) const
{
    return isPriority(priority) ? QCoreApplication::translate("ProjectSemantics", ProjectPriorityTexts[priority - Low])
                                : QString();
}

int ProjectSemantics::priorityWeight(Priority priority) const
{
    // No range check here: the value goes to the registry as an id, and a null result becomes 0.
    const AppServer::PriorityType* type = AppServer::PriorityDb::instance()->priorityFromId(priority);
    return type ? type->weight : 0;
}
