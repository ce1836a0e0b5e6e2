#pragma once

#include <QObject>
#include <QString>

namespace AppServer {
class Country;
}

// One row of the country list: a row of the country table, shown by its translated name. The
// row is set once after construction and outlives the item.
class CountryListItem : public QObject
{
    Q_OBJECT
    /// The item itself, so that a delegate can hand its row on.
    Q_PROPERTY(CountryListItem* object READ object CONSTANT)
    /// The country's code; empty without a country.
    Q_PROPERTY(QString code READ code CONSTANT)
    /// The country's name, translated at every read; empty without a country.
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)

public:
    explicit CountryListItem(QObject* parent = nullptr);

    CountryListItem* object() { return this; }
    QString code() const;
    QString name() const;

    // Not owned; emits nothing, as the list sets it before any view reads the item.
    void setCountry(AppServer::Country* country) { m_country = country; }

Q_SIGNALS:
    // Declared for QML's bindings; the name of a row does not change while it is shown.
    void nameChanged();

private:
    AppServer::Country* m_country = nullptr;
};
