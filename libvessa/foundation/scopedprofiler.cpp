#include "scopedprofiler.h"

#include <QDebug>

ScopedProfiler::ScopedProfiler(const char* label)
    : m_label(label)
{
    m_timer.start();
}

ScopedProfiler::~ScopedProfiler()
{
    const double ms = m_timer.nsecsElapsed() / 1000000.0;
    // A logger without file, line or function: the label already names the place.
    QMessageLogger().debug().noquote() << m_label << " -> " << ms << " ms";
}
