/*
 * Ties each target name to its run and seed functions, in a fixed order that the regression test
 * uses as an index.
 */
#include "fuzztargets.h"

#include "framefuzzer.h"
#include "websocketfuzzer.h"

QList<FuzzTarget> fuzzTargets()
{
    return {
        { QStringLiteral("frames"), &FrameFuzzer::run, &FrameFuzzer::seedInputs },
        { QStringLiteral("websocket-frames"), &WebSocketFuzzer::runFrames, &WebSocketFuzzer::frameSeeds },
        { QStringLiteral("websocket-handshake"), &WebSocketFuzzer::runHandshake, &WebSocketFuzzer::handshakeSeeds },
    };
}
