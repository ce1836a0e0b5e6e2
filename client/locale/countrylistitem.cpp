/*
 * Reads code and name from the country at each call instead of keeping copies.
 */
#include "countrylistitem.h"

#include "country/country.h"

CountryListItem::CountryListItem(QObject* parent)
    : QObject(parent)
{
}

QString CountryListItem::code() const
{
    return m_country ? m_country->code() : QString();
}

QString CountryListItem::name() const
{
    return m_country ? m_country->name() : QString();
}
