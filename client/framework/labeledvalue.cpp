/*
 * Each setter stores and signals only on a real difference, so writing back an equal value ends
 * there.
 */
#include "labeledvalue.h"

LabeledValue::LabeledValue(QObject* parent)
    : QObject(parent)
{
}

void LabeledValue::setLabel(const QString& label)
{
    if (m_label == label)
        return;
    m_label = label;
    Q_EMIT labelChanged();
}

void LabeledValue::setValue(const QVariant& value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
}
