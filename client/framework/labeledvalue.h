#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// A label and its value: the row of small lists of pairs (GenericModel<LabeledValue>, roles
// 256 "objectName", 257 "label", 258 "value").
class LabeledValue : public QObject
{
    Q_OBJECT
    /// The text shown for the value.
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    /// Invalid until set.
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit LabeledValue(QObject* parent = nullptr);

    QString label() const { return m_label; }
    QVariant value() const { return m_value; }

    void setLabel(const QString& label);
    void setValue(const QVariant& value);

Q_SIGNALS:
    void labelChanged();
    void valueChanged();

private:
    QString m_label;
    QVariant m_value;
};
