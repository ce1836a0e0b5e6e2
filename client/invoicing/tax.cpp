/*
 * Holds the fields of one tax and converts them to JSON, to text and to a key for comparison. The
 * setters emit a signal when a value changes, and the constructor ties these signals to the dirty
 * object. Loading uses the same setters and therefore has to clean the tax at its end. A Tax and a
 * tax still in JSON build their keys through the same function, so they can be compared with each
 * other.
 */
#include "tax.h"

#include "session/dirtyobject.h"
#include "invoicing/invoicelocale.h"

namespace TaxJson {
const QString NameKey = QStringLiteral("name");
const QString PercentKey = QStringLiteral("percent");
const QString NumberKey = QStringLiteral("number");
const QString ActiveKey = QStringLiteral("active");
} // namespace TaxJson

Tax::Tax(QObject* parent)
    : QObject(parent)
    , m_dirtyObject(new DirtyObject(this))
{
    connect(this, &Tax::nameChanged, m_dirtyObject, &DirtyObject::setToDirty);
    connect(this, &Tax::percentChanged, m_dirtyObject, &DirtyObject::setToDirty);
    connect(this, &Tax::numberChanged, m_dirtyObject, &DirtyObject::setToDirty);
    connect(this, &Tax::activeChanged, m_dirtyObject, &DirtyObject::setToDirty);
}

QString Tax::percentText() const
{
    return InvoiceLocale::amount(m_percent);
}

void Tax::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
}

void Tax::setPercent(double percent)
{
    // The tolerance scales with the smaller value: 19 against 19.00000000000001 counts as
    // unchanged, 0 against 0.001 as a change.
    if (qFuzzyCompare(percent, m_percent))
        return;
    m_percent = percent;
    Q_EMIT percentChanged();
}

void Tax::setNumber(const QString& number)
{
    if (number == m_number)
        return;
    m_number = number;
    Q_EMIT numberChanged();
}

void Tax::setPercentText(const QString& text)
{
    double value = 0;
    if (!InvoiceLocale::read(text, &value)) {
        Q_EMIT percentChanged();
        return;
    }
    setPercent(value);
}

void Tax::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
}

QJsonObject Tax::toJson() const
{
    QJsonObject object{{TaxJson::NameKey, m_name}, {TaxJson::PercentKey, m_percent}};
    if (!m_number.isEmpty())
        object.insert(TaxJson::NumberKey, m_number);
    // An inactive tax leaves the key out, and fromJson reads the missing key as false, although a
    // new Tax starts active.
    if (m_active)
        object.insert(TaxJson::ActiveKey, true);
    return object;
}

void Tax::fromJson(const QJsonObject& object)
{
    setName(object.value(TaxJson::NameKey).toString());
    setPercent(object.value(TaxJson::PercentKey).toDouble());
    setNumber(object.value(TaxJson::NumberKey).toString());
    setActive(object.value(TaxJson::ActiveKey).toBool());
    // Has to come last, since each setter above that changes a field makes the tax dirty.
    m_dirtyObject->clear();
}

QString Tax::key() const
{
    return makeKey(m_percent, m_name);
}

QString Tax::keyFromJson(const QJsonObject& object)
{
    return makeKey(object.value(TaxJson::PercentKey).toDouble(), object.value(TaxJson::NameKey).toString());
}

// Percentages that round to the same two decimals share a key: 7.001 and 7.004 both start it with
// "7.00".
QString Tax::makeKey(double percent, const QString& name)
{
    // Locale-free on purpose: the key is an identity, not a text anybody reads.
    return QString::number(percent, 'f', 2) + name;
}

bool Tax::isReadonly(const QJsonObject& readonlyTaxes) const
{
    const QString own = key();
    for (auto it = readonlyTaxes.constBegin(); it != readonlyTaxes.constEnd(); ++it) {
        // A member that is no object reads as an empty one, with the key "0.00".
        if (keyFromJson(it.value().toObject()) == own)
            return true;
    }
    return false;
}
