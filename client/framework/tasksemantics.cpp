/*
 * Translates task statuses and priorities between enumeration values, registry names and display
 * texts. Two constant tables hold the local side; the constructor turns the registry's names into
 * two hashes, so a lookup by name needs no registry call, while a lookup of a name asks the
 * registry each time. The editor factory is static and stands apart from the single instance.
 */
#include "tasksemantics.h"

#include "schema/prioritydb.h"
#include "schema/prioritytype.h"
#include "schema/statusdb.h"

#include <QCoreApplication>

namespace {

struct StatusForm
{
    TaskSemantics::Status status;
    // The status type's id in the server's registry.
    int registryId;
    const char* text;
    const char* icon;
};

// Rows are found by their status, so their order is free. The registry ids do not follow the
// enumeration: Closed is 16 here but 4 in the registry. The texts are only marked for translation;
// statusText() translates them when called.
const StatusForm StatusForms[] = {
    {TaskSemantics::Open, 3, QT_TRANSLATE_NOOP("TaskSemantics", "Offen"), "community/location-exit"},
    {TaskSemantics::InProgress, 6, QT_TRANSLATE_NOOP("TaskSemantics", "In Bearbeitung"), "community/update"},
    {TaskSemantics::ForReview, 7, QT_TRANSLATE_NOOP("TaskSemantics", "Zur Ansicht"), "community/eye-outline"},
    {TaskSemantics::Paused, 8, QT_TRANSLATE_NOOP("TaskSemantics", "Pausiert"), "community/motion-pause-outline"},
    {TaskSemantics::Closed, 4, QT_TRANSLATE_NOOP("TaskSemantics", "Abgeschlossen"),
     "community/checkbox-marked-circle-outline"},
    {TaskSemantics::Deferred, 9, QT_TRANSLATE_NOOP("TaskSemantics", "Aufgeschoben"), "community/stop-circle-outline"},
    {TaskSemantics::Deprecated, 10, QT_TRANSLATE_NOOP("TaskSemantics", "Veraltet"), "community/minus-circle-outline"},
};

// Indexed by priority minus Low, so the order must follow the enumeration: High is 3, gives index
// 2 and so "Hoch".
const char* const PriorityTexts[] = {
    QT_TRANSLATE_NOOP("TaskSemantics", "Niedrig"),
    QT_TRANSLATE_NOOP("TaskSemantics", "Normal"),
    QT_TRANSLATE_NOOP("TaskSemantics", "Hoch"),
    QT_TRANSLATE_NOOP("TaskSemantics", "Kritisch"),
};

// The row of a value that is exactly one status; null for None and for masks.
const StatusForm* statusForm(TaskSemantics::Status status)
{
    for (const StatusForm& form : StatusForms) {
        if (form.status == status)
            return &form;
    }
    return nullptr;
}

// Guards the index into PriorityTexts: Unknown is 0 and would give index -1.
bool isPriority(TaskSemantics::Priority priority)
{
    return priority >= TaskSemantics::Low && priority <= TaskSemantics::Critical;
}

} // namespace

TaskSemantics::TaskSemantics()
{
    // Registry ids of the application definition; a later name replaces an earlier equal one.
    for (Priority priority : {Low, Normal, High, Critical})
        m_priorityByValue.insert(valueFromPriority(priority), priority);
    // With an empty registry all seven names are empty, and the hash ends with a single entry from
    // the empty text to Deprecated.
    for (Status status : {Open, InProgress, ForReview, Closed, Paused, Deferred, Deprecated})
        m_statusByValue.insert(valueFromStatus(status), status);
}

TaskSemantics* TaskSemantics::instance()
{
    // Constructed on the first call, which is the moment the registries are read.
    static TaskSemantics semantics;
    return &semantics;
}

TaskSemantics::Status TaskSemantics::statusFromValue(const QString& value) const
{
    // An empty text never names a status, also while the registry was empty at construction.
    return value.isEmpty() ? None : m_statusByValue.value(value, None);
}

TaskSemantics::Priority TaskSemantics::priorityFromValue(const QString& value) const
{
    // Without the check, names left empty by the registry would turn an empty text into Critical.
    return value.isEmpty() ? Unknown : m_priorityByValue.value(value, Unknown);
}

QString TaskSemantics::valueFromStatus(Status status)
{
    const StatusForm* form = statusForm(status);
    return form ? AppServer::StatusDb::instance()->statusNameFromId(form->registryId) : QString();
}

QString TaskSemantics::valueFromPriority(Priority priority)
{
    // The priority types' ids are the enumeration's values.
    return isPriority(priority) ? AppServer::PriorityDb::instance()->priorityNameFromId(priority) : QString();
}

QString TaskSemantics::iconSourceFromStatus(Status status) const
{
    const StatusForm* form = statusForm(status);
    return form ? QString::fromLatin1(form->icon) : QString();
}

QString TaskSemantics::statusText(Status status) const
{
    // None has no row in the table, so its text is chosen before the lookup.
    if (status == None)
        return QCoreApplication::translate("TaskSemantics", "Keine Änderung");
    const StatusForm* form = statusForm(status);
    return form ? QCoreApplication::translate("TaskSemantics", form->text) : QString();
}

QString TaskSemantics::priorityText(Priority priority) const
{
    return isPriority(priority) ? QCoreApplication::translate("TaskSemantics", PriorityTexts[priority - Low])
                                : QString();
}

int TaskSemantics::priorityWeight(Priority priority) const
{
    // Asks without the range check; a value the registry does not know comes back as null and
    // weighs 0.
    const AppServer::PriorityType* type = AppServer::PriorityDb::instance()->priorityFromId(priority);
    return type ? type->weight : 0;
}

// Static, so that the factory can be installed without constructing the instance and thereby
// reading the registries too early.
TaskSemantics::OpenTaskFactory TaskSemantics::s_openTaskFactory = nullptr;

OpenTask* TaskSemantics::makeOpenTask(QObject* parent) const
{
    return s_openTaskFactory ? s_openTaskFactory(parent) : nullptr;
}

void TaskSemantics::setOpenTaskFactory(OpenTaskFactory factory)
{
    s_openTaskFactory = factory;
}
