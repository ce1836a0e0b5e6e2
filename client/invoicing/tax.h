#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

class DirtyObject;

// One tax of a business, a line or an invoice's defaults: a named percentage such as "USt." at
// 19 %, with an optional tax number and an active flag whose meaning is the list's (applied to a
// line, ticked in a dialog). Two taxes are the same tax when their keys are equal: the percent
// with two decimals and a point, then the name ("19.00USt."), whatever the locale.
//
// Every change of a field makes the tax dirty; loading it from JSON leaves it clean.
//
// GUI thread only.
class Tax : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Tax* object READ object CONSTANT)
    Q_PROPERTY(DirtyObject* dirtyObject READ dirtyObject CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(double percent READ percent WRITE setPercent NOTIFY percentChanged)
    Q_PROPERTY(QString number READ number WRITE setNumber NOTIFY numberChanged)
    /// The percent as typed and shown ("19,00").
    Q_PROPERTY(QString percentText READ percentText WRITE setPercentText NOTIFY percentChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit Tax(QObject* parent = nullptr);

    Tax* object() { return this; }
    DirtyObject* dirtyObject() const { return m_dirtyObject; }

    QString name() const { return m_name; }
    double percent() const { return m_percent; }
    QString number() const { return m_number; }
    QString percentText() const;
    bool active() const { return m_active; }

    void setName(const QString& name);
    // Values within a relative 1e-12 count as equal; 0 equals only 0.
    void setPercent(double percent);
    void setNumber(const QString& number);
    // Text the locale cannot read keeps the percent and still emits percentChanged(), so that
    // the field shows the stored value again.
    void setPercentText(const QString& text);
    void setActive(bool active);

    // "name" and "percent" always, "number" when set, "active" only as true.
    QJsonObject toJson() const;
    // Missing keys give an empty text, 0 % and inactive; the tax is clean afterwards.
    void fromJson(const QJsonObject& object);

    QString key() const;
    static QString keyFromJson(const QJsonObject& object);
    static QString makeKey(double percent, const QString& name);

    // True when some member of readonlyTaxes (a business's tax array as QML hands it over) has
    // this tax's key.
    Q_INVOKABLE bool isReadonly(const QJsonObject& readonlyTaxes) const;

Q_SIGNALS:
    void nameChanged();
    void percentChanged();
    void numberChanged();
    void activeChanged();

private:
    DirtyObject* m_dirtyObject;
    QString m_name;
    double m_percent = 0;
    QString m_number;
    bool m_active = true;
};
