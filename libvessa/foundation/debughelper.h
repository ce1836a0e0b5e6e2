#pragma once

#include "vessa_export.h"

class VESSA_EXPORT DebugHelper
{
public:
    // Parks the calling thread forever, waking every 100 ms, so that a debugger can be
    // attached to a process that is hard to start under one. Only the debugger moves it on.
    [[noreturn]] static void waitForDebugger();
};
