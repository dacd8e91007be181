/*
 * Synthesises the music one stereo frame at a time and encodes it as Ogg Vorbis. The section table
 * fixes bar ranges; for each frame synthesiseMusic derives beat, sixteenth step and bar from the
 * sample index, and on each new step decides which instruments trigger by storing their start
 * sample in the *At variables. Every voice then renders from the time since its own trigger, so
 * notes ring across steps until their own cutoff. The summed channels pass a DC blocker and tanh
 * saturation. writeOggVorbis takes that interleaved buffer, writes the header pages, then feeds
 * the encoder in chunks and writes pages until the end of the stream.
 */
#include "Music.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <vorbis/vorbisenc.h>

#include "vocab/ShowTiming.h"

namespace {

constexpr int sampleRate = static_cast<int>(timing::sampleFramesPerSecond);
using timing::beatsPerSecond;
constexpr float twoPi = 6.28318531f;

// Bars are contiguous and endBar is exclusive; the order must match the Section enum, since
// sectionOf turns the table position into the enum.
const std::vector<MusicSection> sections = {
    {"intro", 0, 8},   {"build", 8, 24},   {"drop", 24, 40},     {"speech", 40, 61}, {"turn", 61, 63},
    {"rise", 63, 71},  {"drop2", 71, 87},  {"credits", 87, 103}, {"outro", 103, 115},
};

// After covers bars past the last section, as in the second of tail.
enum Section { Intro, Build, Drop, Speech, Turn, Rise, Drop2, Credits, Outro, After };

Section sectionOf(int bar) {
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (bar >= sections[i].firstBar && bar < sections[i].endBar) return static_cast<Section>(i);
    return After;
}

// MIDI note 69 is 440 Hz and each semitone is a factor 2^(1/12); note 57 gives 220 Hz.
float noteHz(int midi) { return 440.0f * std::pow(2.0f, (midi - 69) / 12.0f); }

// i - VI - III - VII in A minor, one chord per bar.
const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};

// State-variable filter (Chamberlin), stable for the cutoffs used here.
struct Svf {
    // State persists between calls, so each instrument needs its own Svf to keep its signal apart.
    float low = 0, band = 0;
    float lowpass(float in, float cutoff, float q) {
        // Coefficient f = 2 sin(pi * cutoff / sampleRate); clamping the cutoff at 8000 Hz keeps f
        // bounded so the recurrence stays stable. Larger q damps the resonance more.
        const float f = 2.0f * std::sin(3.14159265f * std::min(cutoff, 8000.0f) / sampleRate);
        low += f * band;
        const float high = in - low - q * band;
        band += f * high;
        return low;
    }
    // Same recurrence as lowpass, returning the high band instead.
    float highpass(float in, float cutoff, float q) {
        const float f = 2.0f * std::sin(3.14159265f * std::min(cutoff, 8000.0f) / sampleRate);
        low += f * band;
        const float high = in - low - q * band;
        band += f * high;
        return high;
    }
};

struct NoiseSource {
    // A fixed seed makes the noise, and so the whole piece, the same on every run.
    std::uint32_t state = 22222U;
    float next() {
        // Linear congruential step; unsigned wrap gives modulo 2^32. The top 24 bits in 0..2^24-1,
        // divided by 2^23 and less one, land in -1..1.
        state = state * 1664525U + 1013904223U;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

// Rising ramp from -1 to 1; floor lets it take phases above 1, as the unwrapped bass phase does.
float saw(float phase) { return 2.0f * (phase - std::floor(phase)) - 1.0f; }

}  // namespace

const std::vector<MusicSection>& musicSections() { return sections; }

// End of the last section, bar 115.
int musicBars() { return sections.back().endBar; }

std::vector<float> synthesiseMusic() {
    const double seconds = musicBars() * timing::beatsPerBar / beatsPerSecond;
    // One extra second lets the last notes and echoes decay instead of being cut.
    const auto frames = static_cast<std::size_t>(seconds * sampleRate) + sampleRate;  // a second of tail
    // Interleaved: left at even indices, right at odd.
    std::vector<float> out(frames * 2, 0.0f);

    NoiseSource noise;
    Svf padL, padR, bassF, hatF, clapF, riserF, arpF, crashF;
    float padPhase[4][2] = {}, bassPhase = 0, kickPhase = 0, arpPhase = 0;
    // Start times far in the past, so no voice sounds before its first trigger.
    long kickAt = -1000000, clapAt = -1000000, hatAt = -1000000, bassAt = -1000000, arpAt = -1000000, crashAt = -1000000;
    float hatOpen = 0, arpHz = 440, arpLevel = 0, bassHz = 55;
    // A step lasts many frames; comparing with lastStep makes triggers fire once per step.
    int lastStep = -1;
    float dcInL = 0, dcInR = 0, dcOutL = 0, dcOutR = 0;
    // Echo of the arpeggio: three sixteenths, ping-pong between the channels.
    const auto echoLen = static_cast<std::size_t>(3.0 / 4.0 / beatsPerSecond * sampleRate);
    std::vector<float> echoL(echoLen, 0.0f), echoR(echoLen, 0.0f);
    std::size_t echoPos = 0;

    for (std::size_t n = 0; n < frames; ++n) {
        const double beat = static_cast<double>(n) / sampleRate * beatsPerSecond;
        // Four steps a beat and 16 steps a bar.
        const int step = static_cast<int>(beat * 4.0);
        const int bar = step / 16, inBar = step % 16;
        // False in the tail: no new triggers and the pad is muted, but started notes still decay.
        const bool playing = bar < musicBars();
        // The four chords repeat every four bars.
        const int* chord = chords[bar % 4];
        const Section sec = sectionOf(bar);
        const float barPos = static_cast<float>(beat / 4.0 - bar);  // 0..1 through the bar
        const auto sn = static_cast<long>(n);

        if (step != lastStep && playing) {
            lastStep = step;
            // drums enables kicks; fullDrums adds claps and includes the second half of the build
            // from bar 16.
            const bool drums = (sec == Build) || (sec == Drop) || (sec == Rise) || (sec == Drop2) || (sec == Credits);
            const bool fullDrums = (sec == Drop) || (sec == Drop2) || (sec == Credits) || ((sec == Build) && bar >= 16);
            // Kick on every beat: steps 0, 4, 8 and 12.
            if (drums && inBar % 4 == 0) kickAt = sn;
            if (fullDrums && (inBar == 4 || inBar == 12)) clapAt = sn;
            // Snare roll over the last two bars of each rise.
            if ((bar == 22 || bar == 23 || bar == 69 || bar == 70) && (bar % 2 == 0 ? inBar % 2 == 0 : true)) clapAt = sn;
            // Hats on every sixteenth; steps 2, 6, 10 and 14, the off-beat eighths, are open.
            if ((drums && bar >= 12) || (sec == Drop2)) {
                hatAt = sn;
                hatOpen = inBar % 4 == 2 ? 1.0f : 0.0f;
            }
            const bool bass = (sec == Drop) || (sec == Drop2) || (sec == Credits) || ((sec == Build) && bar >= 16) || (sec == Speech) || (sec == Rise);
            // In the speech only steps 0 and 8; elsewhere every step except 4, 8 and 12.
            if (bass && ((sec == Speech) ? inBar % 8 == 0 : inBar % 4 != 0 || inBar == 0)) {
                bassAt = sn;
                // Chord root two octaves down, an octave higher on step 14 outside the speech; for
                // A, 57 - 24 = 33 gives 55 Hz.
                bassHz = noteHz(chord[0] - 24 + ((inBar == 14 && !(sec == Speech)) ? 12 : 0));
            }
            // Silent during the turn and from bar 111 on, inside the outro.
            const bool arp = !(sec == Turn) && bar < 111;
            if (arp) {
                static const int pattern[16] = {0, 1, 2, 1, 3, 2, 1, 2, 0, 2, 1, 3, 2, 1, 0, 1};
                const int idx = pattern[inBar];
                // Pattern value 3 means the root an octave up.
                const int note = idx == 3 ? chord[0] + 12 : chord[idx];
                const bool lead = (sec == Drop) || (sec == Drop2);
                arpHz = noteHz(note + (lead ? 12 : 0));
                // Intro is silent for its first four bars, then quiet; drops are loudest and an
                // octave higher.
                arpLevel = lead ? 0.16f : (sec == Speech) || (sec == Outro) ? 0.05f : (sec == Intro) ? (bar >= 4 ? 0.07f : 0.0f) : 0.09f;
                arpAt = sn;
            }
            // These are the first bars of drop, speech, rise, drop2, credits and outro.
            for (int first : {24, 40, 63, 71, 87, 103})
                if (bar == first && inBar == 0) crashAt = sn;
        }

        float l = 0, r = 0;
        // Pad: three chord notes plus the root an octave down, two detuned saws each.
        {
            float level = 0.11f;
            // Fades in over the first four bars.
            if ((sec == Intro)) level *= std::min(1.0f, (bar + barPos) / 4.0f);
            if ((sec == Drop) || (sec == Drop2)) level *= 0.7f;
            // Fades out over 12 bars from bar 103, reaching zero at bar 115.
            if ((sec == Outro)) level *= std::max(0.0f, 1.0f - (bar - 103 + barPos) / 12.0f);
            if (!playing) level = 0;
            const float notes[4] = {noteHz(chord[0]), noteHz(chord[1]), noteHz(chord[2]), noteHz(chord[0] - 12)};
            float pl = 0, pr = 0;
            for (int v = 0; v < 4; ++v)
                for (int d = 0; d < 2; ++d) {
                    // The first saw of each note runs 0.3% flat into the left channel and the
                    // second 0.3% sharp into the right, which widens the pad.
                    padPhase[v][d] += notes[v] * (d == 0 ? 0.997f : 1.003f) / sampleRate;
                    padPhase[v][d] -= std::floor(padPhase[v][d]);
                    (d == 0 ? pl : pr) += saw(padPhase[v][d]);
                }
            // Cutoff swings slowly between 200 and 1600 Hz with the beat.
            const float sweep = 900.0f + 700.0f * std::sin(static_cast<float>(beat) * 0.06f);
            l += padL.lowpass(pl, sweep, 0.8f) * level;
            r += padR.lowpass(pr, sweep, 0.8f) * level;
        }
        // Kick: a sine falling from 150 Hz, short click at the start.
        {
            const float t = static_cast<float>(sn - kickAt) / sampleRate;
            if (t < 0.45f) {
                // Pitch starts near 158 Hz and falls quickly towards 48 Hz.
                const float hz = 48.0f + 110.0f * std::exp(-t * 28.0f);
                kickPhase += hz / sampleRate;
                const float k = std::sin(twoPi * kickPhase) * std::exp(-t * 7.5f) * 0.55f;
                l += k;
                r += k;
            } else {
                // Reset so the next kick starts from phase zero.
                kickPhase = 0;
            }
        }
        // Clap: bright noise with a short tone body.
        {
            const float t = static_cast<float>(sn - clapAt) / sampleRate;
            if (t < 0.3f) {
                // All noise voices draw from one generator, so enabling or removing any of them
                // changes the noise the others hear.
                const float c = clapF.highpass(noise.next(), 1400.0f, 1.2f) * std::exp(-t * 18.0f) * 0.22f +
                                std::sin(twoPi * 190.0f * t) * std::exp(-t * 30.0f) * 0.1f;
                l += c * 0.9f;
                r += c;
            }
        }
        // Hats: closed on sixteenths, open on the off-beat.
        {
            const float t = static_cast<float>(sn - hatAt) / sampleRate;
            // Open hats decay five times slower than closed ones.
            const float decay = hatOpen > 0 ? 9.0f : 45.0f;
            if (t < 0.25f) {
                const float h = hatF.highpass(noise.next(), 7000.0f, 0.7f) * std::exp(-t * decay) * (hatOpen > 0 ? 0.09f : 0.05f);
                l += h * 0.8f;
                r += h;
            }
        }
        // Bass: a filtered saw pluck.
        {
            const float t = static_cast<float>(sn - bassAt) / sampleRate;
            if (t < 0.6f) {
                bassPhase += bassHz / sampleRate;
                // Longer, softer notes in the speech section.
                const float env = std::exp(-t * ((sec == Speech) ? 2.5f : 9.0f));
                // The envelope also closes the filter, from 1580 Hz down towards 180 Hz.
                const float b = bassF.lowpass(saw(bassPhase) + 0.5f * std::sin(twoPi * bassPhase), 180.0f + 1400.0f * env, 0.5f) * env * ((sec == Speech) ? 0.16f : 0.32f);
                l += b;
                r += b;
            }
        }
        // Arpeggio: a square-ish pluck through a lowpass, fed into the echo.
        float arpOut = 0;
        {
            const float t = static_cast<float>(sn - arpAt) / sampleRate;
            if (t < 0.4f) {
                arpPhase += arpHz / sampleRate;
                arpPhase -= std::floor(arpPhase);
                const float sq = (arpPhase < 0.5f ? 1.0f : -1.0f) * 0.6f + saw(arpPhase) * 0.4f;
                const float env = std::exp(-t * 14.0f);
                arpOut = arpF.lowpass(sq, 600.0f + 4000.0f * env, 0.6f) * env * arpLevel;
            }
        }
        {
            // Ping-pong: the left line takes the dry arpeggio plus the right line's output, the
            // right line takes the left's, so repeats alternate sides and lose 0.45 each pass.
            const float el = echoL[echoPos], er = echoR[echoPos];
            echoL[echoPos] = arpOut + er * 0.45f;
            echoR[echoPos] = el * 0.45f;
            echoPos = (echoPos + 1) % echoLen;
            l += arpOut + el * 0.5f;
            r += arpOut * 0.8f + er * 0.5f;
        }
        // Riser: noise swept upwards through the last four bars before each drop.
        {
            float rise = -1;
            // Rises over bars 20..23 before the drop and over the ten bars 61..70 before the
            // second drop.
            if (bar >= 20 && bar < 24) rise = (bar - 20 + barPos) / 4.0f;
            if (bar >= 61 && bar < 71) rise = (bar - 61 + barPos) / 10.0f;
            if (rise >= 0) {
                // Squaring makes the cutoff sweep from 200 Hz to 6200 Hz faster near the end.
                const float x = riserF.lowpass(noise.next(), 200.0f + 6000.0f * rise * rise, 0.3f) * rise * 0.12f;
                l += x;
                r += x;
            }
        }
        // Crash at the start of each big section.
        {
            const float t = static_cast<float>(sn - crashAt) / sampleRate;
            if (t < 2.5f) {
                const float c = crashF.highpass(noise.next(), 4500.0f, 0.9f) * std::exp(-t * 1.8f) * 0.12f;
                l += c;
                r += c * 0.9f;
            }
        }
        // Remove any DC the oscillators leave, then saturate gently so the sum stays in range
        // without hard clipping.
        const float hl = l - dcInL + 0.9995f * dcOutL, hr = r - dcInR + 0.9995f * dcOutR;
        // One-pole DC blocker y = x - xPrev + 0.9995 yPrev; its state is updated only after both
        // outputs are computed.
        dcInL = l;
        dcInR = r;
        dcOutL = hl;
        dcOutR = hr;
        // tanh keeps each sample inside -0.92..0.92.
        out[n * 2] = std::tanh(hl * 1.1f) * 0.92f;
        out[n * 2 + 1] = std::tanh(hr * 1.1f) * 0.92f;
    }
    return out;
}

void writeOggVorbis(const std::string& path, const std::vector<float>& stereo) {
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    // unique_ptr closes the file on every exit, including throws.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::string("cannot write " + path);

    vorbis_info vi;
    vorbis_info_init(&vi);
    // VBR at quality 0.4, stereo; on refusal the info is cleared before throwing.
    if (vorbis_encode_init_vbr(&vi, 2, sampleRate, 0.4f) != 0) {
        vorbis_info_clear(&vi);
        throw std::string("vorbis encoder refused the settings");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "Electric Sensations");
    vorbis_comment_add_tag(&vc, "ARTIST", "Pelko");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x52495A4F);  // a fixed serial number keeps the file identical on every run

    auto writePage = [&](const ogg_page& page) {
        std::fwrite(page.header, 1, static_cast<std::size_t>(page.header_len), file.get());
        std::fwrite(page.body, 1, static_cast<std::size_t>(page.body_len), file.get());
    };
    ogg_packet header, headerComment, headerCode;
    // The three Vorbis headers go in first and are flushed, so audio starts on a new page.
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) writePage(page);

    const std::size_t frames = stereo.size() / 2;
    const std::size_t chunk = 4096;
    bool done = false;
    // count becomes zero once all frames are in; wrote(0) then marks end of input so the encoder
    // finishes the stream.
    for (std::size_t at = 0; !done;) {
        const std::size_t count = std::min(chunk, frames - at);
        if (count == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            // The encoder wants planar buffers, so the interleaved frames are split per channel.
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(count));
            for (std::size_t i = 0; i < count; ++i) {
                buffer[0][i] = stereo[(at + i) * 2];
                buffer[1][i] = stereo[(at + i) * 2 + 1];
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(count));
            at += count;
        }
        // Drains every ready block into packets and every full page to the file.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    writePage(page);
                    if (ogg_page_eos(&page)) done = true;
                }
            }
        }
        // Stops after the final drain even if no end-of-stream page appeared.
        if (count == 0) done = true;
    }
    // Encoder state is freed in reverse order of setup.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // ferror catches any failed fwrite before the file is closed.
    if (std::ferror(file.get())) throw std::string("cannot write " + path);
}
