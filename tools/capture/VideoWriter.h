#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FrameRate.h"
#include "FrameSize.h"
#include "platform/gfx/Image.h"

// The kinds of video file, chosen by the file name's extension.
enum class Container {
    Mp4,   // .mp4: H.264 (yuv420p) and AAC, what every player and web page takes
    Mkv,   // .mkv: H.264 and FLAC, the music exactly as decoded
    Webm,  // .webm: VP9 and Opus
};

// The container for a file name, or nothing (with a message naming the choices).
std::optional<Container> containerOf(const std::string& path, std::string* error = nullptr);

// Encodes pictures and the music that goes with them into one video file through FFmpeg's
// libraries. Frames are encoded on a thread of the writer's own while the caller renders the
// next ones; a frame passes from caller to encoder by moving its buffer, and used buffers come
// back for reuse, so no picture is copied on the way.
//
// Frame N is shown at N × den / num seconds; the music is the show's from the first frame's
// time on, 44.1 kHz 16-bit stereo, and the file gets exactly as much of it as the frames
// handed over last (to the nearest sample), however many that turns out to be.
class VideoWriter {
public:
    struct Settings {
        std::string path;  // written as given; the caller chooses a temporary name
        Container container = Container::Mp4;
        FrameSize size;
        FrameRate rate;
    };

    // Opens the file and the encoders; throws a text on failure. `music` may be shorter than
    // the frames to come (silence follows) or longer (the rest is left out).
    VideoWriter(const Settings& settings, std::vector<std::int16_t> music);
    // Stops the encoder; a writer not finished leaves a file that may not play.
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Hands `frame` (of the writer's size) to the encoder and gives back a spare buffer in its
    // place. Waits while the encoder is a few frames behind; throws the encoder's failure.
    void write(RgbaImage& frame);
    // Encodes what was handed over with its music, completes and closes the file; throws a text.
    void finish();

    std::int64_t framesWritten() const { return handedOver_; }

    // Frames that may wait for the encoder: enough to smooth out slow frames on either side.
    static constexpr std::size_t kQueueLength = 4;

private:
    struct Encoder;
    void run();
    void throwIfFailed();

    std::unique_ptr<Encoder> encoder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<RgbaImage> pending_;
    std::vector<RgbaImage> spare_;
    bool finishing_ = false;
    bool stopped_ = false;
    std::exception_ptr failure_;
    std::int64_t handedOver_ = 0;
    std::thread thread_;
};
