/*
 * Pairs a code with a stored function that is called for each name.
 */
#include "country.h"

namespace AppServer {

Country::Country(const QString& code, const NameFunction& nameFunction)
    : m_code(code)
    , m_nameFunction(nameFunction)
{
}

QString Country::name() const
{
    // Calling an empty std::function would throw.
    return m_nameFunction ? m_nameFunction() : QString();
}

} // namespace AppServer
