#include "audio/MusicPlayer.h"

#include "platform/win/WinApi.h"

namespace {

constexpr double kBytesPerSecond = 176400.0;

}  // namespace

bool MusicPlayer::streamEnded = false;
std::uint32_t MusicPlayer::endTick = 0;

std::string bassErrorText(int code) {
    switch (code) {
        case BASS_ERROR_MEM: return "Insufficent memory.";
        case BASS_ERROR_FORMAT:
            return "The sample format is not supported by the device/drivers. If the stream is more than "
                   "stereo or the BASS_SAMPLE_FLOAT flag is used, it could be that they are not supported "
                   "(ie. no WDM drivers).";
        case BASS_ERROR_INIT: return "BASS_Init has not been successfully called. This should not happen at all.";
        case BASS_ERROR_ILLPARAM: return "Zero-length music file. File is proabelby corrupted.";
        case BASS_ERROR_NO3D: return "Couldn't initialize 3D support for the stream.";
        case BASS_ERROR_NOTAVAIL:
            return "Only decoding streams (BASS_STREAM_DECODE) are allowed when using the \"no sound\" device.";
        case BASS_ERROR_FILEFORM: return "The file's format is not recognised/supported.";
        case BASS_ERROR_SPEAKER:
            return "The device/drivers do not support the requested speaker(s), or you're attempting to assign "
                   "a stereo stream to a mono speaker.";
        default: return "Unknown or undocumented BASS-error code";
    }
}

MusicPlayer::MusicPlayer(HWND window) {
    if (!BASS_Init(1, 44100, BASS_DEVICE_LATENCY, window, nullptr)) throw std::string("could not init bass");
}

MusicPlayer::~MusicPlayer() {
    // The stream reads the file's memory until it is freed, so the file goes after it.
    if (stream != 0) BASS_StreamFree(stream);
    if (file != nullptr) PackFS::close(file);
    BASS_Free();
}

void MusicPlayer::load(const std::string& name, double start) {
    try {
        // A second load replaces the first rather than leaking it.
        if (stream != 0) BASS_StreamFree(stream);
        stream = 0;
        if (file != nullptr) PackFS::close(file);
        file = PackFS::open(name.c_str());
        if (file == nullptr) throw PackFS::failureText("file not found");
        stream = BASS_StreamCreateFile(1, file->data, 0, file->size, BASS_STREAM_PRESCAN);
        if (stream == 0) throw bassErrorText(BASS_ErrorGetCode());
        startSeconds = start;
    } catch (const std::string& reason) {
        throw "Failed to load " + name + "\n" + reason;
    } catch (...) {
        throw "Failed to load " + name + "\nUnknown error";
    }
}

void MusicPlayer::play() {
    if (stream == 0) throw std::string("no music file loaded");
    BASS_Start();
    BASS_StreamPlay(stream, 1, 0);
    if (startSeconds != 0.0) BASS_ChannelSetPosition(stream, static_cast<QWORD>(startSeconds * kBytesPerSecond));
}

double MusicPlayer::time() {
    // Without a stream there is no position, and no end to be seen.
    if (stream == 0) return 0.0;
    if (!streamEnded) {
        const QWORD streamPosition = BASS_ChannelGetPosition(stream);
        const QWORD streamLength = BASS_StreamGetLength(stream);
        if (streamPosition == streamLength) {
            streamEnded = true;
            endTick = timeGetTime();
        }
        return static_cast<double>(streamPosition) / kBytesPerSecond;
    }
    const std::uint32_t elapsed = timeGetTime() - endTick;
    return elapsed * 0.001 + static_cast<double>(BASS_ChannelGetPosition(stream)) / kBytesPerSecond;
}
