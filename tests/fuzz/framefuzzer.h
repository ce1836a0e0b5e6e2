#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

// Drives the wire protocol the way a session does with bytes from a peer: the input is cut into
// reads, fed to a frame parser, and every complete frame is turned into an event and parsed.
// Shared by the libFuzzer target and by the test that replays saved inputs.
namespace FrameFuzzer {

// Creates the application object the protocol classes need; call once per process.
void initialize();

// The first input byte chooses the read size (1 to 256), the rest is the byte stream.
void run(const uint8_t* data, size_t size);

// Well-formed inputs to start from: each kind of frame, a stream and several frames in a row,
// read in various sizes. The frame header's CRC keeps random bytes from getting far, so these
// seeds are what lets the fuzzer reach the payload parsers.
QList<QByteArray> seedInputs();

} // namespace FrameFuzzer
