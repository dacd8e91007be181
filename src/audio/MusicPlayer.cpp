#include "audio/MusicPlayer.h"

#include <algorithm>

#include "platform/sound/VorbisDecoder.h"
#include "platform/win/WinApi.h"
#include "vocab/ShowTiming.h"

bool MusicPlayer::streamEnded = false;
std::uint32_t MusicPlayer::endTick = 0;
bool MusicPlayer::soundOutputFailed = false;
double MusicPlayer::endSeconds = 0.0;
bool MusicPlayer::clockPaused = false;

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

MusicPlayer::MusicPlayer(HWND window, Output out) : output(out) {
    // A new output plays; the timer clock follows it.
    clockPaused = false;
    if (output == Output::none) return;
    if (!BASS_Init(1, 44100, BASS_DEVICE_LATENCY, window, nullptr)) {
        soundOutputFailed = true;
        throw std::string("could not init bass");
    }
}

MusicPlayer::~MusicPlayer() {
    // The stream reads the file's memory until it is freed, so the file goes after it.
    if (stream != 0 && output == Output::sound) BASS_StreamFree(stream);
    if (file != nullptr) PackFS::close(file);
    if (output == Output::sound) BASS_Free();
}

namespace {

// What the audio library reports for a file it cannot make a stream of, for the silent output,
// which only reads the headers and the exact length.
int openErrorCode(VorbisDecoder::OpenResult result) {
    switch (result) {
        case VorbisDecoder::OpenResult::ok: return BASS_OK;
        case VorbisDecoder::OpenResult::empty: return BASS_ERROR_ILLPARAM;
        case VorbisDecoder::OpenResult::noMemory: return BASS_ERROR_MEM;
        case VorbisDecoder::OpenResult::notVorbis: return BASS_ERROR_FILEFORM;
    }
    return BASS_ERROR_UNKNOWN;
}

}  // namespace

void MusicPlayer::load(const std::string& name, double start) {
    try {
        // A second load replaces the first rather than leaking it.
        if (stream != 0 && output == Output::sound) BASS_StreamFree(stream);
        stream = 0;
        if (file != nullptr) PackFS::close(file);
        file = PackFS::open(name.c_str());
        if (file == nullptr) throw PackFS::failureText("file not found");
        if (output == Output::none) {
            if (file->size == 0) throw bassErrorText(BASS_ERROR_ILLPARAM);
            VorbisDecoder::OpenResult result{};
            const auto decoder = VorbisDecoder::open(file->data, file->size, result);
            if (!decoder) throw bassErrorText(openErrorCode(result));
            silentLength = decoder->lengthFrames() * VorbisDecoder::kFrameBytes;
            silentPosition = 0;
            silentRunning = false;
            stream = 1;  // a stream in name only: the timer plays it
        } else {
            stream = BASS_StreamCreateFile(1, file->data, 0, file->size, BASS_STREAM_PRESCAN);
            if (stream == 0) throw bassErrorText(BASS_ErrorGetCode());
        }
        startSeconds = start;
    } catch (const std::string& reason) {
        throw "Failed to load " + name + "\n" + reason;
    } catch (...) {
        throw "Failed to load " + name + "\nUnknown error";
    }
}

void MusicPlayer::play() {
    if (stream == 0) throw std::string("no music file loaded");
    if (output == Output::none) {
        silentTick = timeGetTime();
        silentRunning = true;
        if (startSeconds != 0.0) setPosition(static_cast<QWORD>(timing::secondsToBytes(startSeconds)));
        return;
    }
    BASS_Start();
    BASS_StreamPlay(stream, 1, 0);
    if (startSeconds != 0.0) BASS_ChannelSetPosition(stream, static_cast<QWORD>(timing::secondsToBytes(startSeconds)));
}

QWORD MusicPlayer::position() {
    if (stream == 0) return 0;
    if (output == Output::sound) return BASS_ChannelGetPosition(stream);
    if (!silentRunning) return silentPosition;
    // 176.4 bytes a millisecond, kept frame-aligned as the output's position is.
    const QWORD played = QWORD(timeGetTime() - silentTick) * 441 / 10 * VorbisDecoder::kFrameBytes;
    return std::min(silentLength, silentPosition + played);
}

QWORD MusicPlayer::length() {
    if (stream == 0) return 0;
    return output == Output::sound ? BASS_StreamGetLength(stream) : silentLength;
}

void MusicPlayer::seek(std::uint64_t bytes) {
    if (stream == 0) return;
    const QWORD end = length();
    if (bytes < end) {
        streamEnded = false;
        setPosition(bytes);
        return;
    }
    // Past the music: silence, and the timer clock from the position asked for.
    setPosition(end);
    streamEnded = true;
    endTick = timeGetTime();
    endSeconds = timing::bytesToSeconds(static_cast<double>(bytes));
}

void MusicPlayer::pause() {
    // The timer clock stops where it is; the stream's position stops with the output.
    if (streamEnded && !clockPaused) endSeconds = time();
    clockPaused = true;
    if (output == Output::sound) {
        BASS_Pause();
    } else if (silentRunning) {
        silentPosition = position();
        silentRunning = false;
    }
}

void MusicPlayer::resume() {
    // The timer clock goes on from where it stood.
    if (streamEnded && clockPaused) endTick = timeGetTime();
    clockPaused = false;
    if (output == Output::sound) {
        BASS_Start();
    } else if (!silentRunning) {
        silentTick = timeGetTime();
        silentRunning = true;
    }
}

void MusicPlayer::setPosition(QWORD bytes) {
    if (output == Output::sound) {
        BASS_ChannelSetPosition(stream, bytes);
    } else if (bytes <= silentLength) {
        silentPosition = bytes;
        silentTick = timeGetTime();
    }
}

double MusicPlayer::time() {
    // Without a stream there is no position, and no end to be seen.
    if (stream == 0) return 0.0;
    if (!streamEnded) {
        const QWORD streamPosition = position();
        const QWORD streamLength = length();
        if (streamPosition == streamLength) {
            streamEnded = true;
            endTick = timeGetTime();
            endSeconds = timing::bytesToSeconds(static_cast<double>(streamPosition));
        }
        return timing::bytesToSeconds(static_cast<double>(streamPosition));
    }
    if (clockPaused) return endSeconds;
    const std::uint32_t elapsed = timeGetTime() - endTick;
    return elapsed * 0.001 + endSeconds;
}
