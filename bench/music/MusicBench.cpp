// Stream creation time and decode throughput for a three-minute track, beside oggdec decoding
// the same file in the same run. Start-up must not wait for decoding (creation well under
// 50 ms), and decoding should keep pace with the reference decoder (at least 0.9 of its rate).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "OggFixture.h"
#include "platform/sound/VorbisDecoder.h"
#include "platform/sound/bass.h"
#include "vocab/ShowTiming.h"

// Handed to posix_spawnp so oggdec runs with this process's environment.
extern char** environ;

namespace {

constexpr long kRate = 44100;
// The track's length. Each decode benchmark also reports it as the audio seconds handled per
// iteration.
constexpr double kSeconds = 180.0;

// A chord with a beat and a little noise, at a bitrate like real music's, encoded once and
// kept in the build tree.
const std::string& trackPath() {
    // Runs once per process. The file is only generated when it is missing, so later runs reuse
    // it; deleting it forces regeneration.
    static const std::string path = [] {
        const std::string p = std::string(VELMORA_BINARY_DIR) + "/bench/music/three-minutes.ogg";
        if (!std::filesystem::exists(p)) {
            const auto frames = static_cast<std::size_t>(kSeconds * kRate);
            // Interleaved stereo: 180 × 44100 = 7,938,000 frames, so 15,876,000 floats.
            std::vector<float> pcm(frames * 2);
            // The fixed seed makes the noise the same every time the file is regenerated.
            std::mt19937 noise(7);
            std::uniform_real_distribution<float> n(-0.05f, 0.05f);
            for (std::size_t i = 0; i < frames; ++i) {
                const double t = static_cast<double>(i) / kRate;
                // Decays from 1 at each beat. For example, 0.1 s after a beat it is exp(-0.8) ≈
                // 0.45.
                const double beat = std::exp(-8.0 * std::fmod(t, timing::secondsPerBeat));
                const double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t) +
                                     0.5 * std::sin(2 * M_PI * 329.6 * t) + 0.3 * std::sin(2 * M_PI * 1760 * t);
                // The chord's partials sum to at most 2.4, and the beat factor is at most 1, so
                // |v| ≤ 0.48. Even with ±0.05 noise, samples stay within [-1, 1].
                const auto v = static_cast<float>(0.2 * chord * (0.4 + 0.6 * beat));
                pcm[2 * i] = v + n(noise);
                // The right channel is 0.8 of the left, with its own noise draw.
                pcm[2 * i + 1] = 0.8f * v + n(noise);
            }
            oggfixture::writeFile(p, oggfixture::encode(kRate, 2, pcm, 0.4f));
        }
        return p;
    }();
    return path;
}

// Reads the whole file into memory once, so the benchmarks time decoding rather than disk reads.
const std::vector<unsigned char>& trackBytes() {
    static const std::vector<unsigned char> bytes = [] {
        std::ifstream f(trackPath(), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
    }();
    return bytes;
}

void BM_StreamCreate(benchmark::State& state) {
    const auto& bytes = trackBytes();
    // Overwrite flag 0 keeps any driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr)) {
        state.SkipWithError("no audio output");
        return;
    }
    for (auto _ : state) {
        // Only creation is timed; freeing the stream happens with the timer paused.
        const HSTREAM h = BASS_StreamCreateFile(1, bytes.data(), 0, bytes.size(), BASS_STREAM_PRESCAN);
        state.PauseTiming();
        if (h == 0) state.SkipWithError("stream creation failed");
        BASS_StreamFree(h);
        state.ResumeTiming();
    }
    BASS_Free();
}
BENCHMARK(BM_StreamCreate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeVelmora(benchmark::State& state) {
    const auto& bytes = trackBytes();
    // Holds 4096 stereo frames of 16-bit samples.
    std::vector<std::int16_t> buffer(2 * 4096);
    for (auto _ : state) {
        VorbisDecoder::OpenResult result{};
        // Opened anew each iteration, so each iteration pays for the open plus a full decode from
        // the start.
        auto d = VorbisDecoder::open(bytes.data(), bytes.size(), result);
        if (d == nullptr) {
            state.SkipWithError("cannot open the track");
            break;
        }
        // Stops at the first short read, which is the end of the stream.
        while (d->read(buffer.data(), 4096) == 4096) {
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    // Scaled by iterations over elapsed seconds. For example, 10 decodes in 2 s reports 180 × 10 /
    // 2 = 900 audio seconds per second.
    state.counters["audio_s_per_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
// At least 3 s of runs, so the whole-track decode repeats enough to average out.
BENCHMARK(BM_DecodeVelmora)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_DecodeOggdec(benchmark::State& state) {
    const std::string path = trackPath();
    // Output goes to /dev/null, so only decoding and process start and exit are timed.
    std::vector<std::string> args = {"oggdec", "-Q", "-R", "-o", "/dev/null", path};
    std::vector<char*> argv;
    // The pointers stay valid because args is not changed afterwards.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        // Searches PATH; a nonzero result means oggdec could not be started.
        if (posix_spawnp(&pid, "oggdec", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("oggdec not found (vorbis-tools)");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("oggdec failed");
            break;
        }
    }
    // Uses the same counter as BM_DecodeVelmora, so the two rates compare directly.
    state.counters["audio_s_per_s"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DecodeOggdec)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
