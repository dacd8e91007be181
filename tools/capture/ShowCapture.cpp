/*
 * Drives the show off-screen one frame at a time, with the music clock taken from tracker rows,
 * and cuts the show's music out as PCM samples or a WAV file. play sets seconds_, which the show
 * reads through musicTime, puts the device in rehearsal when nothing is to be drawn, and runs one
 * show frame. While capture_ is set, the beforePresent hook copies the back buffer into frame_.
 * The music helpers open the packed music file, decode it, and close the file once the decoder is
 * gone.
 */
#include "ShowCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include "assets/PackFS.h"
#include "platform/gfx/BackBuffer.h"
#include "platform/sound/VorbisDecoder.h"

ShowCapture::ShowCapture(unsigned renderWidth, unsigned renderHeight) {
    // Off-screen and silent, whatever the desktop offers.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ShowSettings settings;
    // Only a size other than the show's own asks for a given size.
    if (renderWidth != Show::width || renderHeight != Show::height) {
        settings.size = ShowSettings::Size::given;
        settings.width = renderWidth;
        settings.height = renderHeight;
    }
    show_ = std::make_unique<Show>(settings);
    show_->musicTime = [this] { return seconds_; };
    show_->beforePresent = [this] {
        // A device without a back buffer aborts the capture with a thrown text.
        if (capture_ && !readBackBuffer(g_device, frame_)) throw std::string("the device has no back buffer");
    };
}

ShowCapture::~ShowCapture() = default;

void ShowCapture::play(double row, bool draw, bool readBack) {
    seconds_ = secondsOf(row);
    setRehearsal(g_device, !draw);
    capture_ = draw && readBack;
    show_->frame();
    capture_ = false;
    setRehearsal(g_device, false);
    lastRow_ = row;
    // The callback is moved out and cleared before it runs, so it fires once even if it plays
    // another frame.
    if (afterFirstFrame) {
        const auto report = std::move(afterFirstFrame);
        afterFirstFrame = nullptr;
        report();
    }
}

void ShowCapture::rehearseTo(double row) {
    // Starts at the whole row after the last one: from 10.5 to 13.2 it plays rows 11, 12 and 13,
    // then 13.2. After a seek back the loop does nothing.
    for (double r = std::floor(lastRow_) + 1.0; r < row; r += 1.0) play(r, false, false);
    play(row, false, false);
}

void ShowCapture::frameInto(double row, RgbaImage& image) {
    frameAt(row);
    // The caller gets the pixels, and its old buffer stays in frame_ for the next read-back to
    // fill.
    std::swap(image, frame_);
}

const RgbaImage& ShowCapture::frameAt(double row) {
    for (double r = std::floor(lastRow_) + 1.0; r < row; r += 1.0) play(r, false, false);
    play(row, true, true);
    return frame_;
}

namespace {

// WAV fields are little-endian, low byte first.
void put16(std::ofstream& out, std::uint16_t v) { out.put(char(v & 0xFF)).put(char(v >> 8)); }
void put32(std::ofstream& out, std::uint32_t v) {
    put16(out, std::uint16_t(v & 0xFFFF));
    put16(out, std::uint16_t(v >> 16));
}

// Opens the show's music; the decoder reads from `file`, which the caller closes after it.
std::unique_ptr<VorbisDecoder> openMusic(MemFile*& file) {
    file = PackFS::open(Show::musicFile);
    if (file == nullptr) throw std::string("Failed to load ") + Show::musicFile + "\nfile not found";
    VorbisDecoder::OpenResult result{};
    auto decoder = VorbisDecoder::open(file->data, file->size, result);
    if (!decoder) {
        // Closed here before throwing, since the caller never reaches its own close.
        PackFS::close(file);
        throw std::string("Failed to load ") + Show::musicFile + "\nnot an Ogg Vorbis file";
    }
    return decoder;
}

}  // namespace

std::vector<std::int16_t> musicCut(double fromSeconds, std::uint64_t frames) {
    MemFile* file = nullptr;
    auto decoder = openMusic(file);
    // Rounded to the nearest sample; negative times clamp to 0, and a start past the end clamps to
    // the length.
    const double start = std::round(std::max(fromSeconds, 0.0) * VorbisDecoder::kOutputRate);
    const auto first = static_cast<std::uint64_t>(std::min(start, static_cast<double>(decoder->lengthFrames())));
    // Two samples per stereo frame, zero-filled, so anything the decoder does not deliver stays
    // silent.
    std::vector<std::int16_t> pcm(frames * 2, 0);
    decoder->seek(first);
    std::size_t got = 0;
    while (got < frames) {
        // n counts stereo frames, hence the offset got × 2.
        const std::size_t n = decoder->read(pcm.data() + got * 2, std::min<std::uint64_t>(4096, frames - got));
        if (n == 0) break;
        got += n;
    }
    // The decoder is released before the file it reads from is closed.
    decoder.reset();
    PackFS::close(file);
    return pcm;
}

double musicSeconds() {
    MemFile* file = nullptr;
    auto decoder = openMusic(file);
    const double seconds = double(decoder->lengthFrames()) / VorbisDecoder::kOutputRate;
    decoder.reset();
    PackFS::close(file);
    return seconds;
}

void writeMusicCut(double fromRow, double toRow, const std::string& path) {
    // Rows past the end of the music are silence.
    const double wanted = std::round((ShowCapture::secondsOf(toRow) - ShowCapture::secondsOf(fromRow)) *
                                     VorbisDecoder::kOutputRate);
    const std::vector<std::int16_t> pcm = musicCut(ShowCapture::secondsOf(fromRow),
                                                   wanted > 0 ? static_cast<std::uint64_t>(wanted) : 0);

    std::ofstream out(path, std::ios::binary);
    const auto bytes = static_cast<std::uint32_t>(pcm.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts the 36 header bytes after this field plus the data.
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 2);
    put32(out, VorbisDecoder::kOutputRate);
    // Byte rate is rate × 4 (2 channels × 2 bytes), with block align 4 and 16 bits per sample.
    put32(out, VorbisDecoder::kOutputRate * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    for (std::int16_t s : pcm) put16(out, static_cast<std::uint16_t>(s));
    // Stream errors are checked once, after every write.
    if (!out) throw "could not write " + path;
}
