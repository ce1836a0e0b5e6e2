/*
 * Builds spans whose layout starts zeroed or is copied from another span.
 */
#include "timedensityobject.h"

TimeDensityObject::TimeDensityObject(QObject* parent)
    : QObject(parent)
{
}

TimeDensityObject::TimeDensityObject(const TimeDensityObject& other, QObject* parent)
    : QObject(parent)
    , m_values(other.m_values)
{
}
