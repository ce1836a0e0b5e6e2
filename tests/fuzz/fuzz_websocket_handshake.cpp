// libFuzzer entry of the WebSocket opening handshake parser and response.
#include "framefuzzer.h"
#include "websocketfuzzer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FrameFuzzer::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WebSocketFuzzer::runHandshake(data, size);
    return 0;
}
