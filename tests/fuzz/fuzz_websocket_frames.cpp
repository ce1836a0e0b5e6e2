// libFuzzer entry of the WebSocket frame reader and message assembly.
#include "framefuzzer.h"
#include "websocketfuzzer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FrameFuzzer::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WebSocketFuzzer::runFrames(data, size);
    return 0;
}
