/*
 * Keeps a list of Tax objects that can be loaded from, merged with and written to tax arrays.
 * Loading, merging and adding take their taxes from makeTax, which wires dirty state and change
 * signals before a tax enters the model. The signal modified therefore reports changes of the list
 * as well as edits of a single tax.
 */
#include "taxlistbackend.h"

#include <QSet>

TaxListBackend::TaxListBackend(QObject* parent)
    : QObject(parent)
    , m_model(new GenericModel<Tax>(this))
    , m_dirtyObject(new DirtyObject(this))
{
}

QJsonArray TaxListBackend::toJson() const
{
    QJsonArray array;
    for (const Tax* tax : m_model->items())
        array.append(tax->toJson());
    return array;
}

QJsonArray TaxListBackend::activeToJson() const
{
    QJsonArray array;
    for (const Tax* tax : m_model->items()) {
        if (tax->active())
            array.append(tax->toJson());
    }
    return array;
}

void TaxListBackend::fromJson(const QJsonArray& taxes)
{
    m_model->clear();
    QVector<Tax*> loaded;
    loaded.reserve(taxes.size());
    for (const QJsonValue& element : taxes) {
        Tax* tax = makeTax();
        // The tax is wired already, so fields that change here emit modified while the model is
        // still empty; the emission at the end of the method comes with the full list.
        tax->fromJson(element.toObject());
        loaded.append(tax);
    }
    m_model->append(loaded);
    m_dirtyObject->clear();
    Q_EMIT modified();
}

void TaxListBackend::clear()
{
    m_model->clear();
    m_dirtyObject->clear();
    Q_EMIT modified();
}

void TaxListBackend::newTax()
{
    m_model->append(makeTax());
    Q_EMIT modified();
}

void TaxListBackend::removeTax(Tax* tax)
{
    const int row = m_model->items().indexOf(tax);
    if (row >= 0)
        m_model->removeAt(row);
    Q_EMIT modified();
}

void TaxListBackend::merge(const QJsonArray& taxes)
{
    QSet<QString> held;
    for (const Tax* tax : m_model->items())
        held.insert(tax->key());
    // Keys of the taxes added here are not collected: a template that repeats a key adds it twice.
    for (const QJsonValue& element : taxes) {
        const QJsonObject object = element.toObject();
        if (held.contains(Tax::keyFromJson(object)))
            continue;
        Tax* tax = makeTax();
        tax->fromJson(object);
        // A template tax marked active changes here after fromJson has cleaned it, so it enters
        // the list dirty; one without the flag stays clean.
        tax->setActive(false);
        m_model->append(tax);
    }
    Q_EMIT modified();
}

Tax* TaxListBackend::makeTax()
{
    auto* tax = new Tax(this);
    m_dirtyObject->connectDirtyObject(tax->dirtyObject());
    for (auto signal : {&Tax::nameChanged, &Tax::percentChanged, &Tax::numberChanged, &Tax::activeChanged})
        connect(tax, signal, this, &TaxListBackend::modified);
    return tax;
}
