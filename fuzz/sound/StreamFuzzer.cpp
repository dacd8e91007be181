// Hostile bytes as a music file: stream creation through the sound library (headers, length,
// the decoding thread, seeks while it runs) and the decoder itself, read to the end of a
// bounded stretch and after a seek.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/sound/VorbisDecoder.h"
#include "platform/sound/bass.h"

namespace {

constexpr std::size_t kMaxFrames = 1 << 18;  // about six seconds of output per run

void decode(const std::uint8_t* data, std::size_t size) {
    VorbisDecoder::OpenResult result{};
    auto decoder = VorbisDecoder::open(data, size, result);
    if (decoder == nullptr) return;
    std::vector<std::int16_t> buffer(2 * 4096);
    std::size_t total = 0;
    while (total < kMaxFrames) {
        const std::size_t n = decoder->read(buffer.data(), 4096);
        total += n;
        if (n < 4096) break;
    }
    // Seek somewhere picked by the input, then read a little.
    const std::uint64_t length = decoder->lengthFrames();
    if (length > 0) {
        decoder->seek((static_cast<std::uint64_t>(data[size - 1]) * 2654435761u) % (length + 1));
        decoder->read(buffer.data(), 4096);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decode(data, size);
    // The library reads the caller's memory until the stream is freed; hand it a private
    // copy so a late read would show as a use after free.
    std::vector<std::uint8_t> copy(data, data + size);
    const HSTREAM stream = BASS_StreamCreateFile(1, copy.data(), 0, copy.size(), BASS_STREAM_PRESCAN);
    if (stream != 0) {
        BASS_StreamPlay(stream, 1, 0);
        const QWORD length = BASS_StreamGetLength(stream);
        BASS_ChannelSetPosition(stream, length / 2);
        BASS_ChannelGetPosition(stream);
        BASS_StreamFree(stream);
    }
    return 0;
}
