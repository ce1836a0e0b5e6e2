// libFuzzer entry of the wire protocol; built with -DVELTRANE_FUZZ=ON and clang.
#include "framefuzzer.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FrameFuzzer::initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FrameFuzzer::run(data, size);
    return 0;
}
