#pragma once

#include "vessa_export.h"

#include <QElapsedTimer>

// Measures a piece of work and writes its duration as one debug message when destroyed:
// the label, " -> ", the milliseconds and " ms", each followed by QDebug's blank, as in
// "syncDaySnippets  ->  12.3457  ms". The number is the elapsed time in nanoseconds / 1e6 with
// QDebug's default double format (six significant digits). The message carries no file or line
// context and reaches the log through the process's message handler.
//
// Open one at the start of a scope and let it end with the scope. Work that ends in a later
// callback keeps it in a QSharedPointer; the message is written, once, by the thread that drops
// the last copy. A profiler belongs to the thread that made it until then. Not copyable.
class VESSA_EXPORT ScopedProfiler
{
public:
    // label is kept, not copied: pass a string literal (or text that outlives the profiler).
    explicit ScopedProfiler(const char* label);
    ~ScopedProfiler();

private:
    Q_DISABLE_COPY(ScopedProfiler)

    const char* m_label;
    QElapsedTimer m_timer;
};
