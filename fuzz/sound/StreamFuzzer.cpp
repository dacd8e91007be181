// Hostile bytes as a music file: stream creation through the sound library (headers, length,
// the decoding thread, seeks while it runs) and the decoder itself, read to the end of a
// bounded stretch and after a seek. An input that starts like an Ogg file is taken as it is;
// any other input whose first byte is odd is taken as edits of a valid generated file (a cut,
// then offset/value pairs), so even a run without a corpus gets past the container into the
// codec's headers and packets.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OggFixture.h"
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

std::vector<std::uint8_t> validFile;

std::vector<std::uint8_t> edited(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> file = validFile;
    if (size >= 3) file.resize(1 + (static_cast<std::size_t>(data[1]) << 8 | data[2]) % file.size());
    for (std::size_t i = 3; i + 2 < size; i += 3) {
        file[(static_cast<std::size_t>(data[i]) << 8 | data[i + 1]) % file.size()] = data[i + 2];
    }
    return file;
}

}  // namespace

// libvorbisfile loses a few bytes for every file ov_open_callbacks rejects; the sanitizer
// suppressions name that function, which only a fully unwound allocation stack shows (the
// library has no frame pointers).
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr)) std::abort();
    const auto file = oggfixture::encode(22050, 2, oggfixture::tone(22050, 2, 4000, 440.0), 0.0f);
    validFile.assign(file.begin(), file.end());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The library reads the caller's memory until the stream is freed; it gets a private
    // copy so a late read would show as a use after free.
    // A real Ogg file (a seed, or what the fuzzer made of one) is taken as it is.
    const bool oggFile = size >= 4 && std::memcmp(data, "OggS", 4) == 0;
    std::vector<std::uint8_t> copy = !oggFile && size > 0 && (data[0] & 1) != 0
                                         ? edited(data, size)
                                         : std::vector<std::uint8_t>(data, data + size);
    decode(copy.data(), copy.size());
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
