// The music-stream calls of bass.h over SDL2 audio: one output opened by BASS_Init (device 1
// or -1; device 0 is "no sound"), streams decoded by SoundStream and VorbisDecoder on threads of
// their own and mixed into the output callback, positions of the sample being heard, pause and
// resume of the whole output, and the calling thread's last error code. Leaves out what bass.h
// lists.

#include "platform/sound/bass.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>

#include "platform/sound/OutputMeter.h"
#include "platform/sound/SoundStream.h"
#include "platform/sound/VorbisDecoder.h"

namespace {

// The output callback's block: about 12 ms, finer than a frame of the show.
constexpr Uint16 kCallbackFrames = 512;

struct Output {
    std::mutex lock;  // guards everything below; never held while calling into SDL audio
    bool initialised = false;
    SDL_AudioDeviceID device = 0;  // 0 on the "no sound" device
    std::map<HSTREAM, std::unique_ptr<SoundStream>> streams;
    HSTREAM nextHandle = 1;
    std::atomic<std::uint64_t> consumed{0};
    // What the device and the sound server still hold after a callback: SDL's buffer, and
    // the server's, which SDL asks to be as large (0 on outputs nobody hears).
    std::uint64_t heldBytes = 0;
};

Output& output() {
    static Output instance;
    return instance;
}

constexpr BOOL kTrue = 1;
constexpr BOOL kFalse = 0;

thread_local int lastError = BASS_OK;

template <typename T>
T fail(int code, T result) {
    lastError = code;
    return result;
}

template <typename T>
T succeed(T result) {
    lastError = BASS_OK;
    return result;
}

void fillAudio(void*, Uint8* stream, int len) {
    std::memset(stream, 0, static_cast<std::size_t>(len));
    Output& out = output();
    const auto frames = static_cast<std::size_t>(len) / VorbisDecoder::kFrameBytes;
    std::uint64_t taken = 0;
    std::lock_guard<std::mutex> guard(out.lock);
    for (auto& [handle, s] : out.streams) {
        taken += s->mixInto(reinterpret_cast<std::int16_t*>(stream), frames);
    }
    out.consumed += taken * VorbisDecoder::kFrameBytes;
}

// Whether the output plays to something heard: SDL's dummy and disk drivers only consume.
bool outputIsHeard() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "disk") != 0;
}

// The live stream behind a handle, with out.lock held by the caller; sets the error when none.
SoundStream* findStream(Output& out, DWORD handle) {
    if (!out.initialised) {
        lastError = BASS_ERROR_INIT;
        return nullptr;
    }
    const auto it = out.streams.find(handle);
    if (it == out.streams.end()) {
        lastError = BASS_ERROR_HANDLE;
        return nullptr;
    }
    return it->second.get();
}

}  // namespace

std::uint64_t soundOutputConsumedBytes() { return output().consumed.load(); }

const char* soundOutputName() {
    const char* name = output().device != 0 ? SDL_GetCurrentAudioDriver() : nullptr;
    return name != nullptr ? name : "";
}

BOOL BASS_Init(int device, DWORD, DWORD, HWND, const void*) {
    Output& out = output();
    {
        std::lock_guard<std::mutex> guard(out.lock);
        if (out.initialised) return fail(BASS_ERROR_ALREADY, kFalse);
        if (device == 0) {
            out.initialised = true;
            out.device = 0;
            return succeed(kTrue);
        }
        if (device != 1 && device != -1) return fail(BASS_ERROR_DEVICE, kFalse);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(BASS_ERROR_DEVICE, kFalse);
    SDL_AudioSpec want{};
    want.freq = VorbisDecoder::kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = kCallbackFrames;
    want.callback = fillAudio;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device really runs at.
    const SDL_AudioDeviceID device_id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_id == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(BASS_ERROR_DEVICE, kFalse);
    }
    {
        std::lock_guard<std::mutex> guard(out.lock);
        out.initialised = true;
        out.device = device_id;
        out.consumed = 0;
        out.heldBytes = outputIsHeard() ? 2 * static_cast<std::uint64_t>(have.size) : 0;
    }
    SDL_PauseAudioDevice(device_id, 0);
    return succeed(kTrue);
}

BOOL BASS_Free() {
    Output& out = output();
    std::map<HSTREAM, std::unique_ptr<SoundStream>> streams;
    SDL_AudioDeviceID device_id = 0;
    {
        std::lock_guard<std::mutex> guard(out.lock);
        if (!out.initialised) return fail(BASS_ERROR_INIT, kFalse);
        out.initialised = false;
        device_id = out.device;
        out.device = 0;
    }
    if (device_id != 0) {
        SDL_CloseAudioDevice(device_id);  // waits for a running callback to finish
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    {
        std::lock_guard<std::mutex> guard(out.lock);
        streams.swap(out.streams);
    }
    streams.clear();  // joins the decoding threads
    return succeed(kTrue);
}

namespace {

BOOL setOutputPaused(int pause) {
    Output& out = output();
    SDL_AudioDeviceID device_id = 0;
    {
        std::lock_guard<std::mutex> guard(out.lock);
        if (!out.initialised) return fail(BASS_ERROR_INIT, kFalse);
        device_id = out.device;
    }
    // Returns only once a running callback has finished, so positions are still afterwards.
    if (device_id != 0) SDL_PauseAudioDevice(device_id, pause);
    return succeed(kTrue);
}

}  // namespace

BOOL BASS_Start() { return setOutputPaused(0); }
BOOL BASS_Pause() { return setOutputPaused(1); }

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD) {
    Output& out = output();
    {
        std::lock_guard<std::mutex> guard(out.lock);
        if (!out.initialised) return fail(BASS_ERROR_INIT, HSTREAM{0});
        if (out.device == 0) return fail(BASS_ERROR_NOTAVAIL, HSTREAM{0});
    }
    if (!mem) return fail(BASS_ERROR_FILEOPEN, HSTREAM{0});
    if (length == 0 || file == nullptr) return fail(BASS_ERROR_ILLPARAM, HSTREAM{0});

    // Headers and the exact length are read here, before the stream exists; the audio
    // itself is decoded on the stream's thread.
    VorbisDecoder::OpenResult result{};
    auto decoder = VorbisDecoder::open(static_cast<const unsigned char*>(file) + offset,
                                       static_cast<std::size_t>(length), result);
    switch (result) {
        case VorbisDecoder::OpenResult::ok: break;
        case VorbisDecoder::OpenResult::empty: return fail(BASS_ERROR_ILLPARAM, HSTREAM{0});
        case VorbisDecoder::OpenResult::noMemory: return fail(BASS_ERROR_MEM, HSTREAM{0});
        case VorbisDecoder::OpenResult::notVorbis: return fail(BASS_ERROR_FILEFORM, HSTREAM{0});
    }
    std::unique_ptr<SoundStream> stream;
    try {
        stream = std::make_unique<SoundStream>(std::move(decoder));
    } catch (const std::bad_alloc&) {
        return fail(BASS_ERROR_MEM, HSTREAM{0});
    } catch (const std::system_error&) {
        return fail(BASS_ERROR_MEM, HSTREAM{0});  // no thread could be started
    }
    std::lock_guard<std::mutex> guard(out.lock);
    if (!out.initialised) return fail(BASS_ERROR_INIT, HSTREAM{0});
    HSTREAM handle = out.nextHandle;
    while (handle == 0 || out.streams.count(handle) != 0) ++handle;
    out.nextHandle = handle + 1;
    out.streams.emplace(handle, std::move(stream));
    return succeed(handle);
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD) {
    Output& out = output();
    std::lock_guard<std::mutex> guard(out.lock);
    SoundStream* s = findStream(out, handle);
    if (s == nullptr) return kFalse;
    if (flush) s->flush();
    s->play();
    return succeed(kTrue);
}

BOOL BASS_StreamFree(HSTREAM handle) {
    Output& out = output();
    std::unique_ptr<SoundStream> doomed;
    {
        std::lock_guard<std::mutex> guard(out.lock);
        if (findStream(out, handle) == nullptr) return kFalse;
        auto it = out.streams.find(handle);
        doomed = std::move(it->second);
        out.streams.erase(it);
    }
    // The callback no longer sees it; joining the thread ends every read of the memory.
    doomed.reset();
    return succeed(kTrue);
}

QWORD BASS_StreamGetLength(HSTREAM handle) {
    Output& out = output();
    std::lock_guard<std::mutex> guard(out.lock);
    SoundStream* s = findStream(out, handle);
    if (s == nullptr) return ~QWORD{0};
    return succeed(s->length());
}

QWORD BASS_ChannelGetPosition(DWORD handle) {
    Output& out = output();
    std::lock_guard<std::mutex> guard(out.lock);
    SoundStream* s = findStream(out, handle);
    if (s == nullptr) return ~QWORD{0};
    return succeed(s->position(out.heldBytes));
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos) {
    Output& out = output();
    std::lock_guard<std::mutex> guard(out.lock);
    SoundStream* s = findStream(out, handle);
    if (s == nullptr) return kFalse;
    if (pos > s->length()) return fail(BASS_ERROR_POSITION, kFalse);
    s->setPosition(pos);
    return succeed(kTrue);
}

int BASS_ErrorGetCode() { return lastError; }
