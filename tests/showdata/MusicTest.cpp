// The generated music: the format the show plays, long enough for the choreography, and
// shaped like it (quiet under the speech scenes, a steady kick at 155 beats per minute).
#include <gtest/gtest.h>

#include <cmath>

#include <vorbis/vorbisfile.h>

#include "ShowFiles.h"
#include "vocab/ShowTiming.h"

using namespace showfiles;

namespace {

// Rows of the sync table per second of music; partSpan turns row indices into seconds with it.
constexpr double rowsPerSecond = timing::beatsPerSecond * timing::rowsPerBeat;

// The stream's sample rate and channel count, and one mono sample per frame.
struct Decoded {
    long rate = 0;
    int channels = 0;
    std::vector<float> mono;
};

Decoded decode() {
    OggVorbis_File vf;
    Decoded d;
    if (ov_fopen((assetDir + "/" + musicName).c_str(), &vf) != 0) throw std::string("not an Ogg Vorbis file");
    const vorbis_info* info = ov_info(&vf, -1);
    d.rate = info->rate;
    d.channels = info->channels;
    float** pcm;
    int section;
    long got;
    // Each call gives up to 4096 samples per channel and 0 at the end; a negative error code also
    // ends the loop. Mono is the mean of the first and last channel, so a one-channel file
    // averages its channel with itself.
    while ((got = ov_read_float(&vf, &pcm, 4096, &section)) > 0)
        for (long i = 0; i < got; ++i) d.mono.push_back((pcm[0][i] + pcm[d.channels - 1][i]) * 0.5f);
    ov_clear(&vf);
    return d;
}

// Decoded once on first use and shared by all the tests; if decoding throws, the next call tries
// again.
const Decoded& music() {
    static const Decoded d = decode();
    return d;
}

// RMS over samples [fromSecond, toSecond), with the end clamped to the data; an empty or reversed
// range gives 0. E.g. at 44100 Hz, 1.0 to 2.0 s covers samples 44100 to 88199.
double rms(const std::vector<float>& s, double fromSecond, double toSecond, long rate) {
    const auto a = static_cast<std::size_t>(fromSecond * rate), b = std::min(s.size(), static_cast<std::size_t>(toSecond * rate));
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(s[i]) * s[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

// Seconds at which track 0 first and last shows a part in [lo, hi].
std::pair<double, double> partSpan(const SyncTable& s, int lo, int hi) {
    int first = -1, last = -1;
    for (int r = 0; r < s.rows; ++r) {
        const int p = static_cast<int>(s.values[0][r]);
        if (p >= lo && p <= hi) {
            if (first < 0) first = r;
            last = r;
        }
    }
    if (first < 0) throw std::string("parts not found");
    // The end is the row after the last match, so the whole last row is covered: rows 10 to 19
    // give 10 and 20 rows' worth of seconds.
    return {first / rowsPerSecond, (last + 1) / rowsPerSecond};
}

}  // namespace

TEST(Music, PlaysAsFortyFourKilohertzStereoAndOutlastsTheChoreography) {
    const Decoded& m = music();
    EXPECT_EQ(m.rate, 44100);
    EXPECT_EQ(m.channels, 2);
    const double seconds = static_cast<double>(m.mono.size()) / m.rate;
    EXPECT_GT(seconds, 120.0);
    EXPECT_LT(seconds, 360.0);
    // The end card arrives while the music still plays.
    const SyncTable sync = evalSync(showDir + "/data/" + syncName);
    // Parts numbered 80 and above must begin at least 5 seconds before the music ends.
    EXPECT_LT(partSpan(sync, 80, 1000).first + 5.0, seconds);
}

TEST(Music, SpeechScenesAreQuieterThanTheDrops) {
    const Decoded& m = music();
    const SyncTable sync = evalSync(showDir + "/data/" + syncName);
    // Parts 4 to 6 are the speech scenes; 24 to 31 and 48 to 79 are the two drops.
    const auto speech = partSpan(sync, 4, 6), drop = partSpan(sync, 24, 31), drop2 = partSpan(sync, 48, 79);
    const double quiet = rms(m.mono, speech.first, speech.second, m.rate);
    EXPECT_GT(quiet, 0.02) << "the speech scenes should not be silent";
    // The speech must be at most 80% of each drop's RMS.
    EXPECT_LT(quiet, 0.8 * rms(m.mono, drop.first, drop.second, m.rate));
    EXPECT_LT(quiet, 0.8 * rms(m.mono, drop2.first, drop2.second, m.rate));
    // Nothing clips.
    for (float v : m.mono) ASSERT_LE(std::fabs(v), 1.0f);
}

TEST(Music, TheKickFollowsTheShowsTempo) {
    const Decoded& m = music();
    const SyncTable sync = evalSync(showDir + "/data/" + syncName);
    const auto drop = partSpan(sync, 24, 31);
    // Low-band energy in frames of 1/16 beat; its autocorrelation peaks at one beat.
    const double frame = timing::secondsPerBeat / 16.0;
    std::vector<double> energy;
    float low = 0;
    // The one-pole low-pass keeps its state across frames, so frame boundaries add no steps; a
    // coefficient of 0.02 passes mainly the kick.
    for (double t = drop.first; t + frame < drop.second; t += frame) {
        double e = 0;
        for (auto i = static_cast<std::size_t>(t * m.rate); i < static_cast<std::size_t>((t + frame) * m.rate); ++i) {
            low += 0.02f * (m.mono[i] - low);
            e += static_cast<double>(low) * low;
        }
        energy.push_back(e);
    }
    auto correlation = [&](std::size_t lag) {
        double s = 0;
        for (std::size_t i = lag; i < energy.size(); ++i) s += energy[i] * energy[i - lag];
        // Dividing by the number of pairs keeps long and short lags comparable.
        return s / static_cast<double>(energy.size() - lag);
    };
    const double onBeat = correlation(16);
    // A lag of 16 frames is one beat; the other lags fall between beats, with 8 at half a beat.
    for (std::size_t lag : {6u, 8u, 10u, 13u, 19u}) EXPECT_GT(onBeat, 1.2 * correlation(lag)) << "lag " << lag;
}
