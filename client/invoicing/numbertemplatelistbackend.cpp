/*
 * Loads, edits and stores a list of number templates held in a model. Each template comes from
 * makeNumberTemplate(), which ties its dirty object and its stringChanged signal to the list, so a
 * later edit of one template marks the list and emits modified(). Loading and clearing reset the
 * dirty state after the rows have changed.
 */
#include "numbertemplatelistbackend.h"

NumberTemplateListBackend::NumberTemplateListBackend(QObject* parent)
    : QObject(parent)
    , m_model(new GenericModel<NumberTemplate>(this))
    , m_dirtyObject(new DirtyObject(this))
{
}

QJsonArray NumberTemplateListBackend::toJson() const
{
    QJsonArray array;
    for (const NumberTemplate* numberTemplate : m_model->items())
        array.append(numberTemplate->toJson());
    return array;
}

void NumberTemplateListBackend::fromJson(const QJsonArray& jsa, bool ensureNotEmpty)
{
    m_model->clear();
    QVector<NumberTemplate*> loaded;
    loaded.reserve(jsa.size());
    for (const QJsonValue& element : jsa) {
        NumberTemplate* numberTemplate = makeNumberTemplate();
        numberTemplate->fromJson(element.toObject());
        // Collected first and appended in one call, so the model takes the loaded rows together.
        // modified() may already go out during the loop, since a string other than the default
        // makes its template emit stringChanged.
        loaded.append(numberTemplate);
    }
    if (ensureNotEmpty && loaded.isEmpty())
        loaded.append(makeNumberTemplate());
    m_model->append(loaded);
    // Loaded strings that differ from the default marked their templates dirty.
    m_dirtyObject->clear();
    Q_EMIT modified();
}

void NumberTemplateListBackend::fromJson(const QJsonArray& jsa)
{
    fromJson(jsa, false);
}

void NumberTemplateListBackend::clear()
{
    m_model->clear();
    m_dirtyObject->clear();
    Q_EMIT modified();
}

void NumberTemplateListBackend::newNumberTemplate()
{
    m_model->append(makeNumberTemplate());
    Q_EMIT modified();
}

void NumberTemplateListBackend::removeNumberTemplate(NumberTemplate* numberTemplate)
{
    const int row = m_model->items().indexOf(numberTemplate);
    if (row >= 0)
        m_model->removeAt(row);
    Q_EMIT modified();
}

NumberTemplate* NumberTemplateListBackend::makeNumberTemplate()
{
    auto* numberTemplate = new NumberTemplate(this);
    // Before the connection: making a template is no modification.
    numberTemplate->setString(QStringLiteral("[[ Id ]]"));
    numberTemplate->dirtyObject()->clear();
    m_dirtyObject->connectDirtyObject(numberTemplate->dirtyObject());
    connect(numberTemplate, &NumberTemplate::stringChanged, this, &NumberTemplateListBackend::modified);
    return numberTemplate;
}
