/*
 * Builds Ogg Vorbis test files in memory and writes them to disk. tone makes interleaved float
 * sine samples, encode passes them through the libvorbis VBR encoder into Ogg pages, and toneFile
 * chains the two. encode flushes the three header packets onto their own pages first, then feeds
 * audio in chunks of at most 4096 frames. A zero-length write marks the end of input, and pages
 * are collected until the end-of-stream page appears or a final flush ends the loop.
 */
#include "OggFixture.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace oggfixture {

std::vector<float> tone(long rate, int channels, std::size_t frames, double hz, float amplitude) {
    std::vector<float> out(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Each channel gets an extra 0.3 radians of phase, so stereo channels are not
            // identical.
            const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / static_cast<double>(rate) + 0.3 * c;
            out[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                amplitude * static_cast<float>(std::sin(phase));
        }
    }
    return out;
}

namespace {

void appendPage(std::vector<unsigned char>& out, const ogg_page& page) {
    // An Ogg page on disk is its header bytes followed by its body bytes.
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

std::vector<unsigned char> encode(long rate, int channels, const std::vector<float>& frames, float quality) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // If the encoder refuses the rate, channel count or quality, only the info has been
    // initialised, so only it is cleared before throwing.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("vorbis_encode_init_vbr refused the format");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // Fixed stream serial number for the single logical stream.
    ogg_stream_init(&os, 1234);

    std::vector<unsigned char> out;
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) appendPage(out, page);

    const std::size_t total = frames.size() / static_cast<std::size_t>(channels);
    std::size_t done = 0;
    bool eos = false;
    while (!eos) {
        // n is 0 once every frame has been fed; with no frames at all this happens on the first
        // pass.
        const std::size_t n = std::min<std::size_t>(4096, total - done);
        if (n == 0) {
            // Writing 0 frames tells the encoder the input is finished, so it can emit its last
            // blocks and mark end of stream.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < channels; ++c) {
                    // The encoder takes one buffer per channel, so the interleaved samples are
                    // split out by channel here.
                    buffer[c][i] = frames[(done + i) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
                }
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        // Drains every block and packet the encoder has ready before more input is fed.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    appendPage(out, page);
                    // The page carrying the end-of-stream mark ends the outer loop once its
                    // packets are written.
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
        // If the end-of-input pass produced no end-of-stream page, the rest is flushed and the
        // loop is stopped anyway, so it cannot spin forever.
        if (n == 0 && !eos) {
            // Everything is in; flush what is left of the last page.
            while (ogg_stream_flush(&os, &page) != 0) appendPage(out, page);
            eos = true;
        }
    }

    // Libvorbis and libogg state is released in reverse order of creation.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

std::vector<unsigned char> toneFile(long rate, int channels, std::size_t frames, double hz) {
    // Uses the default quality declared for encode.
    return encode(rate, channels, tone(rate, channels, frames, hz));
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checked after the write, so a failure to open or to write both throw with the path.
    if (!f) throw std::runtime_error("cannot write " + path);
}

}  // namespace oggfixture
