#pragma once

#include <QString>

#include <functional>

namespace AppServer {

// One row of the country table: a two-letter code and the function that gives its display
// name. The name is produced at every call, so a translation installed later is seen at once.
// Immutable after construction; the table (CountryDb) owns every row.
class Country
{
public:
    using NameFunction = std::function<QString()>;

    Country(const QString& code, const NameFunction& nameFunction);

    // Two upper-case ASCII letters.
    const QString& code() const { return m_code; }
    // The name function's text; empty when the row has none.
    QString name() const;

private:
    const QString m_code;
    const NameFunction m_nameFunction;
};

} // namespace AppServer
