// Image files into textures: PNG and JPEG decoding, formats, the mip chain, what reaches
// the screen, and hostile bytes that must fail cleanly.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "ImageFiles.h"
#include "VisualFixture.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/RecordingDevice.h"

namespace {

// The texel at (x, y) of a level, as B, G, R, A bytes.
std::array<int, 4> texel(IDirect3DTexture9* t, UINT level, UINT x, UINT y) {
    D3DLOCKED_RECT r;
    // The whole level is locked and four bytes copied out before unlocking, because pBits is valid
    // only while the lock is held.
    EXPECT_EQ(t->LockRect(level, &r, nullptr, 0), D3D_OK);
    const auto* p = static_cast<const std::uint8_t*>(r.pBits) + y * UINT(r.Pitch) + x * 4;
    std::array<int, 4> out{p[0], p[1], p[2], p[3]};
    t->UnlockRect(level);
    return out;
}

// Each test gets its own recording device, created with the fixture and released in its
// destructor, so recorded calls and live-object counts start fresh per test.
class Decode : public ::testing::Test {
protected:
    ~Decode() override { device->Release(); }
    IDirect3DTexture9* load(const std::vector<std::uint8_t>& file) {
        IDirect3DTexture9* t = nullptr;
        // Failure is only an EXPECT here, so the possibly null texture is still returned and each
        // caller must ASSERT_NE on it before use.
        HRESULT hr = D3DXCreateTextureFromFileInMemory(device, file.data(), UINT(file.size()), &t);
        EXPECT_EQ(hr, D3D_OK);
        return t;
    }
    RecordingDevice* device = new RecordingDevice;
};

TEST_F(Decode, PngWithAlphaKeepsSizeFormatAndTexels) {
    // 3 x 2, RGBA: red opaque, green half, blue clear / white, black, grey quarter.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                                            255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 64};
    IDirect3DTexture9* t = load(encodePng(3, 2, PNG_COLOR_TYPE_RGBA, rgba));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(device->callsOf("CreateTexture").at(0).text,
              "CreateTexture(3, 2, 0, 0, 21, D3DPOOL_MANAGED) -> tex1"); // full chain, A8R8G8B8, managed
    D3DSURFACE_DESC desc;
    ASSERT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 3u);
    EXPECT_EQ(desc.Height, 2u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    // Each next side is max(1, side / 2): 3 x 2 becomes 1 x 1, and the chain stops there.
    ASSERT_EQ(t->GetLevelCount(), 2u); // 3x2, 1x1
    EXPECT_EQ(texel(t, 0, 0, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(texel(t, 0, 1, 0), (std::array<int, 4>{0, 255, 0, 128}));
    EXPECT_EQ(texel(t, 0, 2, 1), (std::array<int, 4>{128, 128, 128, 64}));
    // The 1x1 level averages the top-left 2x2 block.
    EXPECT_EQ(texel(t, 1, 0, 0), (std::array<int, 4>{64, 128, 128, 223}));
    t->Release();
}

TEST_F(Decode, PngColourTypesExpandToOpaqueOrTransparentTexels) {
    struct Case {
        const char* name;
        int colorType;
        std::vector<std::uint8_t> samples, palette, alphas;
        D3DFORMAT format;
        std::array<int, 4> firstTexel; // B, G, R, A
    };
    // Samples are two pixels per case; for the palette cases index 1 comes first, so the first
    // texel is palette entry 1 (200, 100, 50) stored as B, G, R 50, 100, 200, and the alpha list
    // gives that entry 40.
    const Case cases[] = {
        {"rgb", PNG_COLOR_TYPE_RGB, {10, 20, 30, 40, 50, 60}, {}, {}, D3DFMT_X8R8G8B8, {30, 20, 10, 255}},
        {"grey", PNG_COLOR_TYPE_GRAY, {77, 200}, {}, {}, D3DFMT_X8R8G8B8, {77, 77, 77, 255}},
        {"grey alpha", PNG_COLOR_TYPE_GRAY_ALPHA, {77, 9, 200, 255}, {}, {}, D3DFMT_A8R8G8B8, {77, 77, 77, 9}},
        {"palette", PNG_COLOR_TYPE_PALETTE, {1, 0}, {1, 2, 3, 200, 100, 50}, {}, D3DFMT_X8R8G8B8, {50, 100, 200, 255}},
        {"palette with transparency", PNG_COLOR_TYPE_PALETTE, {1, 0}, {1, 2, 3, 200, 100, 50}, {255, 40},
         D3DFMT_A8R8G8B8, {50, 100, 200, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture9* t = load(encodePng(2, 1, c.colorType, c.samples, c.palette, c.alphas));
        ASSERT_NE(t, nullptr);
        D3DSURFACE_DESC desc;
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.format);
        EXPECT_EQ(texel(t, 0, 0, 0), c.firstTexel);
        t->Release();
    }
}

TEST_F(Decode, JpegDecodesToAnOpaqueTextureWithAFullChain) {
    // 32 x 16: left half red, right half blue, in 8x8 blocks so the halves stay clean.
    std::vector<std::uint8_t> rgb(32 * 16 * 3);
    // Red is strong left of x = 16 and blue right of it, so the split falls on an 8 x 8 block edge
    // and JPEG loss stays within the tolerance of 8.
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 32; ++x) {
            std::uint8_t* p = &rgb[(y * 32 + x) * 3];
            p[0] = x < 16 ? 220 : 20;
            p[2] = x < 16 ? 20 : 220;
            p[1] = 40;
        }
    IDirect3DTexture9* t = load(encodeJpeg(32, 16, 3, rgb));
    ASSERT_NE(t, nullptr);
    D3DSURFACE_DESC desc;
    t->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    // 32 x 16, 16 x 8, 8 x 4, 4 x 2, 2 x 1, 1 x 1: six levels.
    EXPECT_EQ(t->GetLevelCount(), 6u); // 32x16 .. 1x1
    auto left = texel(t, 0, 4, 8), right = texel(t, 0, 28, 8);
    EXPECT_NEAR(left[2], 220, 8);
    EXPECT_NEAR(left[0], 20, 8);
    EXPECT_NEAR(right[0], 220, 8);
    EXPECT_NEAR(right[2], 20, 8);
    EXPECT_EQ(left[3], 255);
    // Half the columns carry 220 and half 20, so the mean of either channel is (220 + 20) / 2 =
    // 120.
    auto last = texel(t, 5, 0, 0); // the whole image averaged
    EXPECT_NEAR(last[2], 120, 8);
    EXPECT_NEAR(last[0], 120, 8);
    t->Release();

    // A one-component JPEG must come back with the same value in B, G and R.
    std::vector<std::uint8_t> grey(8 * 8, 99);
    IDirect3DTexture9* g = load(encodeJpeg(8, 8, 1, grey));
    ASSERT_NE(g, nullptr);
    auto p = texel(g, 0, 3, 3);
    EXPECT_NEAR(p[0], 99, 2);
    EXPECT_NEAR(p[1], 99, 2);
    EXPECT_NEAR(p[2], 99, 2);
    g->Release();
}

// Every level of the chain, against a plain rendering of the rule: level 0 is the decoded
// image in B, G, R, A order, each texel of a smaller level the rounded mean of the 2 x 2 block
// above it, a side of 1 averaging along the other side only, the last row or column of an
// odd side left out.
TEST_F(Decode, MipLevelsAreRoundedBoxMeansOfTheLevelAbove) {
    // The sizes cover even, odd and one-texel sides and a very long thin image, so every branch of
    // the clamping below is reached.
    const std::pair<unsigned, unsigned> sizes[] = {{64, 32}, {37, 21}, {130, 3}, {1, 9}, {9, 1}, {4096, 2}, {23, 64}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
        std::uint32_t seed = width * 7919u + height;
        // A linear congruential step; its top byte fills each sample, giving fixed but varied data
        // per size.
        for (auto& v : rgba) v = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        IDirect3DTexture9* t = load(encodePng(width, height, PNG_COLOR_TYPE_RGBA, rgba));
        ASSERT_NE(t, nullptr);
        std::vector<std::uint8_t> expected(rgba.size());
        // The PNG samples are R, G, B, A while locked levels hold B, G, R, A, so the expected
        // level 0 swaps bytes 0 and 2.
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            expected[i] = rgba[i + 2];
            expected[i + 1] = rgba[i + 1];
            expected[i + 2] = rgba[i];
            expected[i + 3] = rgba[i + 3];
        }
        // The expected image is carried from level to level, so each level is checked against a
        // mean of the expected level above, not of the texture's.
        unsigned w = width, h = height;
        for (UINT level = 0; level < t->GetLevelCount(); ++level) {
            if (level > 0) {
                // For 37 x 21 the chain runs 18 x 10, 9 x 5, 4 x 2, 2 x 1, 1 x 1.
                const unsigned nw = std::max(1u, w / 2), nh = std::max(1u, h / 2);
                std::vector<std::uint8_t> next(std::size_t(nw) * nh * 4);
                for (unsigned y = 0; y < nh; ++y)
                    for (unsigned x = 0; x < nw; ++x)
                        for (unsigned c = 0; c < 4; ++c) {
                            // Clamping to the last column makes x0 and x1 both 0 when the side is
                            // 1; with w = 37, x stops at 17, so column 36 is never read.
                            const unsigned x0 = std::min(2 * x, w - 1), x1 = std::min(2 * x + 1, w - 1);
                            const unsigned y0 = std::min(2 * y, h - 1), y1 = std::min(2 * y + 1, h - 1);
                            const unsigned sum = expected[(y0 * w + x0) * 4 + c] + expected[(y0 * w + x1) * 4 + c] +
                                                 expected[(y1 * w + x0) * 4 + c] + expected[(y1 * w + x1) * 4 + c];
                            // Adding 2 before dividing rounds half up: blue bytes 0, 0, 255, 0 sum
                            // to 255 and give 64, alpha bytes 255, 128, 255, 255 sum to 893 and
                            // give 223.
                            next[(y * nw + x) * 4 + c] = std::uint8_t((sum + 2) / 4);
                        }
                expected.swap(next);
                w = nw;
                h = nh;
            }
            D3DLOCKED_RECT r;
            ASSERT_EQ(t->LockRect(level, &r, nullptr, 0), D3D_OK);
            // The comparison below reads the level as one run of bytes, so rows must be packed
            // with no padding.
            ASSERT_EQ(UINT(r.Pitch), w * 4);
            const auto* bits = static_cast<const std::uint8_t*>(r.pBits);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bits)) << "level " << level;
            t->UnlockRect(level);
        }
        // Every chain must end at 1 x 1; 4096 x 2, for one, needs 13 levels to get there.
        EXPECT_EQ(w * h, 1u);
        t->Release();
    }
}

// The decoder in its two steps: the header alone, then pixels in either byte order into rows
// of any pitch, the bytes between rows left alone; it decodes once.
TEST(ImageDecoder, HeaderFirstThenPixelsInEitherOrderAtAnyPitch) {
    const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};  // 2 x 2
    const auto png = encodePng(2, 2, PNG_COLOR_TYPE_RGB, rgb);
    std::vector<std::uint8_t> grey(16 * 8, 90);
    const auto jpg = encodeJpeg(16, 8, 1, grey);
    std::string error;
    {
        ImageDecoder decoder(png.data(), png.size());
        ASSERT_TRUE(decoder.readHeader(error)) << error;
        EXPECT_EQ(decoder.width(), 2u);
        EXPECT_EQ(decoder.height(), 2u);
        EXPECT_FALSE(decoder.hasAlpha());
        // The 2 x 2 image needs 8 bytes a row, so with a pitch of 12 the last 4 bytes of each row
        // must keep their 0xEE fill.
        std::vector<std::uint8_t> rows(2 * 12, 0xEE);  // pitch 12: 4 spare bytes a row
        ASSERT_TRUE(decoder.decode(rows.data(), 12, PixelOrder::Bgra, error)) << error;
        EXPECT_EQ(rows, (std::vector<std::uint8_t>{30, 20, 10, 255, 60, 50, 40, 255, 0xEE, 0xEE, 0xEE, 0xEE,
                                                   90, 80, 70, 255, 120, 110, 100, 255, 0xEE, 0xEE, 0xEE, 0xEE}));
        // A second decode on the same decoder must fail.
        EXPECT_FALSE(decoder.decode(rows.data(), 12, PixelOrder::Bgra, error));
    }
    {
        ImageDecoder decoder(png.data(), png.size());
        ASSERT_TRUE(decoder.readHeader(error));
        std::vector<std::uint8_t> rows(2 * 8);
        // A pitch of 7 is below the 8 bytes a two-pixel row needs, so decode must refuse rather
        // than overlap rows.
        EXPECT_FALSE(decoder.decode(rows.data(), 7, PixelOrder::Rgba, error));  // rows too short
    }
    for (const PixelOrder order : {PixelOrder::Rgba, PixelOrder::Bgra}) {
        ImageDecoder decoder(jpg.data(), jpg.size(), ImageDecoder::Accept::Jpeg);
        ASSERT_TRUE(decoder.readHeader(error)) << error;
        EXPECT_EQ(decoder.width(), 16u);
        EXPECT_EQ(decoder.height(), 8u);
        std::vector<std::uint8_t> rows(16 * 8 * 4);
        ASSERT_TRUE(decoder.decode(rows.data(), 16 * 4, order, error)) << error;
        EXPECT_NEAR(rows[0], 90, 2);
        EXPECT_EQ(rows[3], 255);
    }
    // A decoder limited to PNG must reject JPEG bytes at the header stage with this exact message.
    ImageDecoder notPng(jpg.data(), jpg.size(), ImageDecoder::Accept::Png);
    EXPECT_FALSE(notPng.readHeader(error));
    EXPECT_EQ(error, "not a PNG file");
    ImageDecoder notYetRead(png.data(), png.size());
    std::vector<std::uint8_t> rows(16);
    // Decoding without a prior readHeader must fail.
    EXPECT_FALSE(notYetRead.decode(rows.data(), 8, PixelOrder::Rgba, error));
}

// A PNG whose header declares another size, with a checksum that still matches.
std::vector<std::uint8_t> withDeclaredSize(std::vector<std::uint8_t> png, std::uint32_t w, std::uint32_t h) {
    // Signature (8), IHDR length (4), "IHDR" at 12, width at 16, height at 20, CRC at 29.
    auto put = [&](std::size_t at, std::uint32_t v) {
        // PNG stores integers big-endian, most significant byte first.
        png[at] = std::uint8_t(v >> 24);
        png[at + 1] = std::uint8_t(v >> 16);
        png[at + 2] = std::uint8_t(v >> 8);
        png[at + 3] = std::uint8_t(v);
    };
    put(16, w);
    put(20, h);
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is stored
    // right after them at 29.
    put(29, pngCrc(&png[12], 17));
    return png;
}

// A JPEG whose frame header declares another size.
std::vector<std::uint8_t> withDeclaredJpegSize(std::vector<std::uint8_t> jpg, unsigned w, unsigned h) {
    // The scan finds the first SOF0 or SOF2 marker; after it come a 2-byte length and a 1-byte
    // precision, so height sits at i + 5 and width at i + 7. The bound i + 9 < size keeps i + 8
    // inside the data.
    for (std::size_t i = 2; i + 9 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC2)) {
            jpg[i + 5] = std::uint8_t(h >> 8);
            jpg[i + 6] = std::uint8_t(h);
            jpg[i + 7] = std::uint8_t(w >> 8);
            jpg[i + 8] = std::uint8_t(w);
            break;
        }
    return jpg;
}

TEST_F(Decode, HostileBytesFailWithANegativeResult) {
    const std::vector<std::uint8_t> rgba(16 * 16 * 4, 0x7F);
    const auto png = encodePng(16, 16, PNG_COLOR_TYPE_RGBA, rgba);
    const auto jpg = encodeJpeg(16, 16, 1, std::vector<std::uint8_t>(256, 50));
    auto badCrc = png;
    // Byte 40 lies past the header chunk, which ends at byte 33, so the header still reads and the
    // damage shows up later.
    badCrc[40] ^= 0xFF;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"one byte", {0x89}},
        {"wrong magic", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}},
        {"text", std::vector<std::uint8_t>(100, 'x')},
        {"png signature only", std::vector<std::uint8_t>(png.begin(), png.begin() + 8)},
        {"png cut in the header", std::vector<std::uint8_t>(png.begin(), png.begin() + 20)},
        {"png cut in the pixels", std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"png without its end", std::vector<std::uint8_t>(png.begin(), png.end() - 12)},
        {"png with a damaged chunk", badCrc},
        {"png of 100000 x 100000", withDeclaredSize(png, 100000, 100000)},
        {"png of 8192 x 8192 from a few bytes", withDeclaredSize(png, 8192, 8192)},
        {"png of zero width", withDeclaredSize(png, 0, 16)},
        {"jpeg start marker only", {0xFF, 0xD8, 0xFF, 0xD9}},
        {"jpeg cut in half", std::vector<std::uint8_t>(jpg.begin(), jpg.begin() + jpg.size() / 2)},
        {"jpeg of 60000 x 60000", withDeclaredJpegSize(jpg, 60000, 60000)},
        {"jpeg of zero height", withDeclaredJpegSize(jpg, 16, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeding the output with a non-null value shows that a failed call writes null rather
        // than leaving the variable alone.
        IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(device); // must come back null
        HRESULT hr = D3DXCreateTextureFromFileInMemory(device, c.bytes.data(), UINT(c.bytes.size()), &t);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(t, nullptr);
    }
    // After every failed load the recording device must have no objects left alive.
    EXPECT_EQ(device->liveObjects(), 0u);
    IDirect3DTexture9* t = nullptr;
    // Null file data with a non-zero size, and then a null device, must both fail.
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileInMemory(device, nullptr, 10, &t)));
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileInMemory(nullptr, png.data(), UINT(png.size()), &t)));
}

TEST_F(Decode, TextureCreationFailureIsPassedOn) {
    // The device's CreateTexture is made to fail, and that failure must reach the caller with a
    // null texture.
    device->faults.createTexture = true;
    const auto png = encodePng(1, 1, PNG_COLOR_TYPE_RGB, {1, 2, 3});
    IDirect3DTexture9* t = nullptr;
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileInMemory(device, png.data(), UINT(png.size()), &t)));
    EXPECT_EQ(t, nullptr);
}

// The decoded images drawn: a PNG's alpha blends, a JPEG shows its colours, rows top first.
TEST_F(VisualTest, DecodedImagesReachTheScreen) {
    // 2 x 2 PNG: top row red opaque and green at alpha 64; bottom row blue, white.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 64, 0, 0, 255, 255, 255, 255, 255, 255};
    const auto png = encodePng(2, 2, PNG_COLOR_TYPE_RGBA, rgba);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(d, png.data(), UINT(png.size()), &t), D3D_OK);
    textures.push_back(t);
    // The target is cleared to a D3DCOLOR of blue 128, the colour that translucent texels blend
    // over.
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000080, 1.0f, 0);
    showTexture(t);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    draw(fullScreen(0.5f, kWhiteVertex));
    const float a = 64 / 255.0f;
    expectPixel(40, 30, {255, 0, 0});
    // The green texel has alpha 64, so it adds a of full green and leaves (1 - a) of the blue 128
    // behind, with no red.
    expectPixel(120, 30, {0, channel(a), channel((1 - a) * 128 / 255.0f)});
    expectPixel(40, 90, {0, 0, 255});
    expectPixel(120, 90, {255, 255, 255});
    refresh();

    std::vector<std::uint8_t> rgb(16 * 16 * 3);
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) rgb[(y * 16 + x) * 3 + (y < 8 ? 1 : 0)] = 200; // green over red
    const auto jpg = encodeJpeg(16, 16, 3, rgb);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemory(d, jpg.data(), UINT(jpg.size()), &t), D3D_OK);
    textures.push_back(t);
    showTexture(t);
    // Blending is switched off so that the opaque JPEG texels replace the target; the tolerance of
    // 12 leaves room for JPEG loss.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    draw(fullScreen(0.5f, kWhiteVertex));
    expectPixel(80, 20, {0, 200, 0}, 12);
    expectPixel(80, 100, {200, 0, 0}, 12);
}

} // namespace
