/*
 * Turns RGBA pictures and 44.1 kHz 16-bit stereo music into one video file through FFmpeg's
 * libraries, with a thread of its own doing the encoding. The caller's write moves each frame into
 * a short queue guarded by a mutex and gets back a buffer the thread has finished with. run pops
 * frames and hands them to Encoder::addFrame, and on finish it calls Encoder::finish and exits.
 * Encoder converts each picture to YUV 4:2:0 and, after every frame, pushes the music up to that
 * frame's end through a resampler into a FIFO, taking whole encoder-sized audio frames out of it.
 * A failure on the thread is stored and rethrown to the caller by write or finish, and errors
 * everywhere are thrown as std::string texts.
 */
#include "VideoWriter.h"

#include <algorithm>
#include <cctype>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

// Sample rate of the music handed in, and also the rate AAC and FLAC encode at, so only for WebM
// does the resampler change the rate.
constexpr int kMusicRate = 44100;

// The muxer and encoder names handed to FFmpeg for one container, with the audio rate and bit
// rate; the bit rate is 0 for FLAC, which is lossless.
struct ContainerCodecs {
    const char* muxer;
    const char* videoEncoder;
    const char* audioEncoder;
    int audioRate;  // Opus runs at 48 kHz only
    std::int64_t audioBitRate;
};

// Mp4 breaks out of the switch so that the final return also covers any value outside the enum.
ContainerCodecs codecsOf(Container container) {
    switch (container) {
        case Container::Mkv: return {"matroska", "libx264", "flac", kMusicRate, 0};
        case Container::Webm: return {"webm", "libvpx-vp9", "libopus", 48000, 160000};
        case Container::Mp4: break;
    }
    return {"mp4", "libx264", "aac", kMusicRate, 192000};
}

std::string averror(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Turns a negative FFmpeg return into a thrown std::string such as "audio conversion: " followed
// by FFmpeg's message; zero and positive values pass.
void check(int code, const std::string& what) {
    if (code < 0) throw what + ": " + averror(code);
}

}  // namespace

// Takes the text after the last dot only when no slash follows it, so "clips/out.v2/show" has no
// extension, and compares without case, so "Show.MKV" is Mkv; without a match, error (when not
// null) gets a message naming the three choices.
std::optional<Container> containerOf(const std::string& path, std::string* error) {
    const auto dot = path.find_last_of("./");
    std::string extension = dot != std::string::npos && path[dot] == '.' ? path.substr(dot + 1) : "";
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (extension == "mp4") return Container::Mp4;
    if (extension == "mkv") return Container::Mkv;
    if (extension == "webm") return Container::Webm;
    if (error != nullptr)
        *error = "cannot tell the kind of video from \"" + path + "\": name it .mp4 (H.264, AAC), .mkv (H.264, FLAC) or .webm (VP9, Opus)";
    return std::nullopt;
}

// The FFmpeg side: one file, one video and one audio stream, used from one thread.
struct VideoWriter::Encoder {
    Encoder(const Settings& settings, std::vector<std::int16_t> music);
    ~Encoder();
    void addFrame(const RgbaImage& image);
    void finish();

private:
    void openVideo(const ContainerCodecs& codecs);
    void openAudio(const ContainerCodecs& codecs);
    // Music for the frames so far through the resampler into the FIFO, and whole encoder
    // frames out of it.
    void feedMusicUpTo(std::int64_t samples);
    // With all false the loop stops while less than one full encoder frame waits, leaving the rest
    // for later; with all true it also sends the last short frame.
    void drainAudio(bool all);
    // Sends one frame, or nullptr to flush, and writes out every packet the encoder then has
    // ready.
    void send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
    // Frees everything and leaves every pointer null, so it may run again after a failed
    // constructor or a finish.
    void release();

    Settings settings_;
    // Interleaved left and right 16-bit samples: two values for each 44.1 kHz frame.
    std::vector<std::int16_t> music_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::int64_t frames_ = 0;      // pictures encoded
    std::int64_t musicFed_ = 0;    // 44.1 kHz frames given to the resampler
    std::int64_t audioSent_ = 0;   // encoder-rate frames given to the audio encoder
    // Samples per audio frame; 1024 stands only when openAudio finds the encoder reports a
    // frame_size of 0.
    int audioFrameSize_ = 1024;
    // Set while format_->pb is an open file, so that release closes it only once.
    bool fileOpen_ = false;
    bool finished_ = false;
};

// The order matters: both streams and encoders must exist before avio_open and the header, because
// avformat_write_header reads each stream's parameters; any throw releases what was made so far
// and passes the text on.
VideoWriter::Encoder::Encoder(const Settings& settings, std::vector<std::int16_t> music)
    : settings_(settings), music_(std::move(music)) {
    const ContainerCodecs codecs = codecsOf(settings.container);
    // The encoders' own statistics and notes are not for the user; failures come back as texts.
    av_log_set_level(AV_LOG_ERROR);
    try {
        check(avformat_alloc_output_context2(&format_, nullptr, codecs.muxer, settings.path.c_str()),
              "cannot make a " + std::string(codecs.muxer) + " file");
        packet_ = av_packet_alloc();
        if (packet_ == nullptr) throw std::string("out of memory");
        openVideo(codecs);
        openAudio(codecs);
        check(avio_open(&format_->pb, settings.path.c_str(), AVIO_FLAG_WRITE), "cannot create " + settings.path);
        // Set only after avio_open succeeds, so release never closes a pb that was never opened.
        fileOpen_ = true;
        AVDictionary* options = nullptr;
        // The index goes to the front at the end, so players on the web start at once.
        if (settings.container == Container::Mp4) av_dict_set(&options, "movflags", "+faststart", 0);
        // Opus packets start 312 samples (6.5 ms) before the first one played, which Matroska
        // keeps as the track's codec delay. Left to itself the muxer would move every stream
        // 7 ms later to keep that time positive, and the pictures would not start at 0.
        if (settings.container != Container::Mp4) format_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
        // The result is held until the options are freed, so that the dictionary is not leaked
        // when check throws.
        const int written = avformat_write_header(format_, &options);
        av_dict_free(&options);
        check(written, "cannot write the header of " + settings.path);
    } catch (...) {
        release();
        throw;
    }
}

void VideoWriter::Encoder::openVideo(const ContainerCodecs& codecs) {
    const AVCodec* codec = avcodec_find_encoder_by_name(codecs.videoEncoder);
    if (codec == nullptr) throw "this FFmpeg has no " + std::string(codecs.videoEncoder) + " encoder";
    videoStream_ = avformat_new_stream(format_, nullptr);
    video_ = avcodec_alloc_context3(codec);
    picture_ = av_frame_alloc();
    if (videoStream_ == nullptr || video_ == nullptr || picture_ == nullptr) throw std::string("out of memory");
    const FrameRate& rate = settings_.rate;
    video_->width = int(settings_.size.width);
    video_->height = int(settings_.size.height);
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    // One frame per time-base unit, so pts counts frames: at 30000/1001 the time base is
    // 1001/30000 s.
    video_->time_base = AVRational{int(rate.den), int(rate.num)};
    video_->framerate = AVRational{int(rate.num), int(rate.den)};
    // Twice the rate, rounded: 29.97 a second gives int(59.94 + 0.5) = 60, clamped to between 1
    // and 600.
    video_->gop_size = std::clamp(int(rate.perSecond() * 2.0 + 0.5), 1, 600);  // a key frame every 2 s for seeking
    // The colour conversion below is BT.601 studio range; say so, so that players invert it.
    video_->color_range = AVCOL_RANGE_MPEG;
    video_->colorspace = AVCOL_SPC_SMPTE170M;
    video_->color_primaries = AVCOL_PRI_BT709;
    video_->color_trc = AVCOL_TRC_BT709;  // sRGB pictures; players expect BT.709 of such
    // 0 leaves the number of encoding threads to the encoder.
    video_->thread_count = 0;
    // Containers that keep the codec's setup data in their header need the encoder to put it in
    // extradata rather than in the stream.
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // x264 gets a quality target (crf) with a fast preset; the other branch is libvpx-vp9 for
    // WebM, where b set to 0 makes crf a pure quality target.
    if (std::strcmp(codecs.videoEncoder, "libx264") == 0) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "20", 0);
    } else {
        // libvpx's "good" modes run at a frame or two a second here; realtime mode keeps up.
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "crf", "30", 0);
        av_dict_set(&options, "b", "0", 0);
        av_dict_set(&options, "row-mt", "1", 0);
    }
    // As with the header, the result waits until the options are freed before check may throw.
    const int opened = avcodec_open2(video_, codec, &options);
    av_dict_free(&options);
    check(opened, "cannot open the " + std::string(codecs.videoEncoder) + " encoder");
    check(avcodec_parameters_from_context(videoStream_->codecpar, video_), "video stream");
    // The muxer may change the stream's time base when it writes the header; send rescales every
    // packet from the encoder's time base to whatever the stream's ends up as.
    videoStream_->time_base = video_->time_base;
    videoStream_->avg_frame_rate = video_->framerate;
    videoStream_->r_frame_rate = video_->framerate;

    picture_->format = video_->pix_fmt;
    picture_->width = video_->width;
    picture_->height = video_->height;
    // Allocated once and reused by addFrame, which calls av_frame_make_writable first in case the
    // encoder still holds a reference to it.
    check(av_frame_get_buffer(picture_, 0), "picture buffer");
    // Same size in and out: the show is rendered at the video's size, never scaled here.
    scaler_ = sws_getContext(video_->width, video_->height, AV_PIX_FMT_RGBA, video_->width, video_->height,
                             video_->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) throw std::string("cannot convert the pictures to YUV");
}

// Stereo at the container's rate, in the encoder's first listed sample format (S16 when it lists
// none); the resampler turns the 44.1 kHz S16 music into that, and the FIFO, sized for four frames
// at first, grows as writes need.
void VideoWriter::Encoder::openAudio(const ContainerCodecs& codecs) {
    const AVCodec* codec = avcodec_find_encoder_by_name(codecs.audioEncoder);
    if (codec == nullptr) throw "this FFmpeg has no " + std::string(codecs.audioEncoder) + " encoder";
    audioStream_ = avformat_new_stream(format_, nullptr);
    audio_ = avcodec_alloc_context3(codec);
    sound_ = av_frame_alloc();
    if (audioStream_ == nullptr || audio_ == nullptr || sound_ == nullptr) throw std::string("out of memory");
    audio_->sample_rate = codecs.audioRate;
    audio_->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&audio_->ch_layout, 2);
    audio_->bit_rate = codecs.audioBitRate;
    // Audio pts count samples at the encoder's rate: at 48 kHz, one unit is 1/48000 s.
    audio_->time_base = AVRational{1, audio_->sample_rate};
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(audio_, codec, nullptr), "cannot open the " + std::string(codecs.audioEncoder) + " encoder");
    check(avcodec_parameters_from_context(audioStream_->codecpar, audio_), "audio stream");
    audioStream_->time_base = audio_->time_base;
    // Encoders that take frames of any length report 0 here and keep the 1024 default.
    if (audio_->frame_size > 0) audioFrameSize_ = audio_->frame_size;

    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, 2);
    check(swr_alloc_set_opts2(&resampler_, &audio_->ch_layout, audio_->sample_fmt, audio_->sample_rate, &stereo,
                              AV_SAMPLE_FMT_S16, kMusicRate, 0, nullptr),
          "audio conversion");
    check(swr_init(resampler_), "audio conversion");
    fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, 2, audioFrameSize_ * 4);
    if (fifo_ == nullptr) throw std::string("out of memory");
}

VideoWriter::Encoder::~Encoder() { release(); }

void VideoWriter::Encoder::release() {
    if (fileOpen_) avio_closep(&format_->pb);
    fileOpen_ = false;
    av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    swr_free(&resampler_);
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&picture_);
    av_frame_free(&sound_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    avformat_free_context(format_);
    format_ = nullptr;
}

// Rejects an image of the wrong size or whose pixels are not width × height × 4 bytes (800x600
// wants 1,920,000), converts it to YUV, sends it with the frame index as pts, then feeds the music
// up to the end of this frame.
void VideoWriter::Encoder::addFrame(const RgbaImage& image) {
    if (image.width != settings_.size.width || image.height != settings_.size.height ||
        image.pixels.size() != std::size_t(image.width) * image.height * 4)
        throw "a frame of " + std::to_string(image.width) + "x" + std::to_string(image.height) + " for a video of " +
            std::to_string(settings_.size.width) + "x" + std::to_string(settings_.size.height);
    check(av_frame_make_writable(picture_), "picture buffer");
    const std::uint8_t* source[1] = {image.pixels.data()};
    const int stride[1] = {int(image.width * 4)};
    sws_scale(scaler_, source, stride, 0, int(image.height), picture_->data, picture_->linesize);
    picture_->pts = frames_;
    send(video_, videoStream_, picture_);
    ++frames_;
    // The music up to the end of this frame.
    feedMusicUpTo(av_rescale(frames_, settings_.rate.den * kMusicRate, settings_.rate.num));
    drainAudio(false);
}

// Hands the resampler the 44.1 kHz frames from musicFed_ up to samples, taking them straight from
// music_ while it lasts and otherwise from zeros with whatever music is left copied to the front;
// a target not past musicFed_ does nothing.
void VideoWriter::Encoder::feedMusicUpTo(std::int64_t samples) {
    if (samples <= musicFed_) return;
    const int count = int(samples - musicFed_);
    // Silence past the end of the music handed in.
    std::vector<std::int16_t> silence;
    const std::int16_t* input = nullptr;
    const auto available = std::int64_t(music_.size() / 2);
    if (musicFed_ + count <= available) {
        input = music_.data() + musicFed_ * 2;
    } else {
        // With 100 frames of music, musicFed_ at 90 and count 20, the buffer holds the last 10
        // music frames, then 10 of silence.
        silence.assign(std::size_t(count) * 2, 0);
        if (musicFed_ < available)
            std::copy(music_.begin() + musicFed_ * 2, music_.end(), silence.begin());
        input = silence.data();
    }
    // Room for what count inputs can produce plus what the resampler still holds back.
    const int room = swr_get_out_samples(resampler_, count);
    std::uint8_t** out = nullptr;
    check(av_samples_alloc_array_and_samples(&out, nullptr, 2, room, audio_->sample_fmt, 0), "audio buffer");
    const auto* in = reinterpret_cast<const std::uint8_t*>(input);
    const int converted = swr_convert(resampler_, out, room, &in, count);
    // The output buffer is freed before either check, so that a throw does not leak it.
    const int stored = converted > 0 ? av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out), converted) : 0;
    av_freep(&out[0]);
    av_freep(&out);
    check(converted, "audio conversion");
    check(stored, "audio buffer");
    musicFed_ = samples;
}

void VideoWriter::Encoder::drainAudio(bool all) {
    // The FIFO size is read again on each pass, since every pass takes up to one encoder frame
    // out.
    while (av_audio_fifo_size(fifo_) >= (all ? 1 : audioFrameSize_)) {
        const int count = std::min(av_audio_fifo_size(fifo_), audioFrameSize_);
        // A fresh buffer for each frame, because the encoder may still hold a reference to the
        // last one; pts is the running sample count.
        av_frame_unref(sound_);
        sound_->nb_samples = count;
        sound_->format = audio_->sample_fmt;
        sound_->sample_rate = audio_->sample_rate;
        check(av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout), "audio frame");
        check(av_frame_get_buffer(sound_, 0), "audio frame");
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_->data), count) != count)
            throw std::string("audio buffer");
        sound_->pts = audioSent_;
        audioSent_ += count;
        send(audio_, audioStream_, sound_);
    }
}

void VideoWriter::Encoder::send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
    check(avcodec_send_frame(codec, frame), "encoding");
    while (true) {
        const int got = avcodec_receive_packet(codec, packet_);
        // EAGAIN means the encoder wants more input and EOF that a flush is complete; either ends
        // the loop.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        check(got, "encoding");
        // Packets come out in the codec's time base and must be rescaled to the stream's before
        // the muxer interleaves them.
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        check(av_interleaved_write_frame(format_, packet_), "cannot write " + settings_.path);
    }
}

void VideoWriter::Encoder::finish() {
    // A second call, or one after a failure inside finish, does nothing.
    if (finished_) return;
    finished_ = true;
    const std::int64_t musicEnd = av_rescale(frames_, settings_.rate.den * kMusicRate, settings_.rate.num);
    feedMusicUpTo(musicEnd);
    // What the resampler still holds, then exactly the length of the pictures at the
    // encoder's rate: silence added or the tail left out.
    const std::int64_t wanted = av_rescale(musicEnd, audio_->sample_rate, kMusicRate);
    {
        // swr_get_out_samples with no input gives what the resampler still holds; 64 more are
        // allowed.
        const int room = swr_get_out_samples(resampler_, 0) + 64;
        std::uint8_t** out = nullptr;
        check(av_samples_alloc_array_and_samples(&out, nullptr, 2, room, audio_->sample_fmt, 0), "audio buffer");
        const int flushed = swr_convert(resampler_, out, room, nullptr, 0);
        const std::int64_t have = audioSent_ + av_audio_fifo_size(fifo_);
        // Only as much of the flushed tail as still fits under wanted is kept: wanted minus what
        // is sent or queued, clamped between 0 and the count flushed.
        const int keep = int(std::clamp<std::int64_t>(wanted - have, 0, std::max(flushed, 0)));
        if (keep > 0) av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out), keep);
        av_freep(&out[0]);
        av_freep(&out);
    }
    std::int64_t have = audioSent_ + av_audio_fifo_size(fifo_);
    // More than wanted is drained from the FIFO; less is made up with zeros, so the audio ends
    // with the last picture to the sample.
    if (have > wanted) {
        av_audio_fifo_drain(fifo_, int(have - wanted));
    } else if (have < wanted) {
        const int missing = int(wanted - have);
        std::uint8_t** zeros = nullptr;
        check(av_samples_alloc_array_and_samples(&zeros, nullptr, 2, missing, audio_->sample_fmt, 0), "audio buffer");
        av_samples_set_silence(zeros, 0, missing, 2, audio_->sample_fmt);
        av_audio_fifo_write(fifo_, reinterpret_cast<void**>(zeros), missing);
        av_freep(&zeros[0]);
        av_freep(&zeros);
    }
    // All that remains goes out, the last frame possibly short; then both encoders are flushed
    // before the trailer is written.
    drainAudio(true);
    send(audio_, audioStream_, nullptr);
    send(video_, videoStream_, nullptr);
    check(av_write_trailer(format_), "cannot complete " + settings_.path);
    // Cleared before closing, so that release does not close pb again if avio_closep fails.
    fileOpen_ = false;
    check(avio_closep(&format_->pb), "cannot close " + settings_.path);
}

// --- the encoder thread -------------------------------------------------------------------

VideoWriter::VideoWriter(const Settings& settings, std::vector<std::int16_t> music)
    : encoder_(std::make_unique<Encoder>(settings, std::move(music))) {
    // The thread starts only once encoder_ is built, so run never sees it null; when Encoder's
    // constructor throws, no thread exists.
    thread_ = std::thread([this] { run(); });
}

// stopped_ makes run return at its next wake without finishing the file, dropping any queued
// frames; then the thread is joined.
VideoWriter::~VideoWriter() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// stopped_ wins over everything and ends the thread at once; finishing_ ends it only once the
// queue is empty, so frames queued before finish are still encoded first. Each frame is encoded
// outside the lock, and its buffer then goes to spare_ for write to hand back.
void VideoWriter::run() {
    try {
        while (true) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopped_ || finishing_ || !pending_.empty(); });
            if (stopped_) return;
            if (pending_.empty()) {
                lock.unlock();
                encoder_->finish();
                return;
            }
            RgbaImage frame = std::move(pending_.front());
            pending_.pop_front();
            lock.unlock();
            encoder_->addFrame(frame);
            lock.lock();
            spare_.push_back(std::move(frame));
            lock.unlock();
            changed_.notify_all();
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        // Kept for write and finish to rethrow; stopped_ also wakes a write waiting on a full
        // queue.
        failure_ = std::current_exception();
        stopped_ = true;
        changed_.notify_all();
    }
}

// Runs with mutex_ held in write and after the join in finish, so failure_ is never read while run
// writes it.
void VideoWriter::throwIfFailed() {
    if (failure_) std::rethrow_exception(failure_);
}

void VideoWriter::write(RgbaImage& frame) {
    std::unique_lock lock(mutex_);
    // Blocks while kQueueLength (4) frames wait; a failure or a stop also wakes it.
    changed_.wait(lock, [this] { return stopped_ || pending_.size() < kQueueLength; });
    throwIfFailed();
    if (stopped_ || finishing_) throw std::string("the video is already complete");
    pending_.push_back(std::move(frame));
    ++handedOver_;
    // The caller's frame gets a used buffer back, or an empty image while none has come back yet.
    if (!spare_.empty()) {
        frame = std::move(spare_.back());
        spare_.pop_back();
    } else {
        frame = RgbaImage{};
    }
    lock.unlock();
    changed_.notify_all();
}

// Waits until the thread has encoded the queue and finished the file; a second call has no thread
// to join and only rethrows any failure.
void VideoWriter::finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    throwIfFailed();
}
