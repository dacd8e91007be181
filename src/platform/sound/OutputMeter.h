#pragma once

#include <cstdint>

// Bytes of stream audio the output has consumed since BASS_Init (all streams together):
// what a stream's position must follow while it alone plays.
std::uint64_t soundOutputConsumedBytes();

// The name of the sound output BASS_Init opened ("pulseaudio", "dummy", ...); empty when none.
const char* soundOutputName();
