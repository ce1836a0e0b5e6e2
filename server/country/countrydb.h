#pragma once

#include <QHash>
#include <QString>
#include <QVector>

namespace AppServer {

class Country;

// The fixed table of the territories a business or customer record may name: 258 rows in
// ascending order of their codes, each with its German name, which is handed to the
// translation function (context "Country") at every read. Records store a row's code; what a
// user sees is the row's name.
//
// One table per process, built at the first instance() (thread-safe) and read-only until it is
// destroyed after main returns; row pointers stay valid that long and are never owned by the
// caller.
class CountryDb
{
public:
    static CountryDb* instance();

    ~CountryDb();

    // The row with exactly this code (case-sensitive, no trimming), or null.
    Country* countryFromCode(const QString& code) const;
    // All rows in table order.
    const QVector<Country*>& countries() const { return m_countries; }

private:
    CountryDb();
    Q_DISABLE_COPY(CountryDb)

    QVector<Country*> m_countries;
    QHash<QString, Country*> m_countriesByCode;
};

} // namespace AppServer
