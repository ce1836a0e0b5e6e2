/*
 * Sleeps in an endless loop, so waiting costs almost no CPU time.
 */
#include "debughelper.h"

#include <QThread>

void DebugHelper::waitForDebugger()
{
    for (;;)
        QThread::msleep(100);
}
