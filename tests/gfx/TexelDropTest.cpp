// Texture memory held once: after a managed texture is uploaded the OpenGL device drops the
// program's copy of its texels (the driver keeps its own), and every later use still sees the
// texels as written: locks read them back byte for byte, writes after the drop reach the
// picture, eviction keeps them, and the memory of a dropped block goes back to the system.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "VisualFixture.h"
#include "platform/gfx/Resources.h"
#include "platform/gfx/TextureMemory.h"

namespace {

// A texel pattern that differs per level, row and column (alpha 255 for X8R8G8B8, whose
// alpha the driver does not keep).
std::uint32_t patternTexel(UINT level, UINT x, UINT y, D3DFORMAT format) {
    std::uint32_t v = (level * 0x9E3779B9u) ^ (x * 0x85EBCA6Bu) ^ (y * 0xC2B2AE35u);
    v ^= v >> 13;
    return format == D3DFMT_X8R8G8B8 ? (v | 0xFF000000u) : v;
}

MemoryTexture& memoryOf(IDirect3DTexture9* t) { return *dynamic_cast<MemoryTexture*>(t); }

class TexelDrop : public VisualTest {
protected:
    IDirect3DTexture9* patterned(UINT size, D3DFORMAT format) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(d->CreateTexture(size, size, 0, 0, format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
        for (UINT l = 0; l < t->GetLevelCount(); ++l) {
            D3DSURFACE_DESC desc;
            t->GetLevelDesc(l, &desc);
            D3DLOCKED_RECT r;
            EXPECT_EQ(t->LockRect(l, &r, nullptr, 0), D3D_OK);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x) {
                    const std::uint32_t texel = patternTexel(l, x, y, format);
                    std::memcpy(static_cast<std::uint8_t*>(r.pBits) + y * UINT(r.Pitch) + x * 4, &texel, 4);
                }
            t->UnlockRect(l);
        }
        textures.push_back(t);
        return t;
    }

    // Texels of every level that differ from the pattern, read through read-only locks.
    static std::size_t wrongTexels(IDirect3DTexture9* t, D3DFORMAT format) {
        std::size_t wrong = 0;
        for (UINT l = 0; l < t->GetLevelCount(); ++l) {
            D3DSURFACE_DESC desc;
            t->GetLevelDesc(l, &desc);
            D3DLOCKED_RECT r;
            if (t->LockRect(l, &r, nullptr, D3DLOCK_READONLY) != D3D_OK) return ~std::size_t(0);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x) {
                    std::uint32_t texel;
                    std::memcpy(&texel, static_cast<const std::uint8_t*>(r.pBits) + y * UINT(r.Pitch) + x * 4, 4);
                    wrong += texel != patternTexel(l, x, y, format);
                }
            t->UnlockRect(l);
        }
        return wrong;
    }

    void drawWith(IDirect3DTexture9* t) {
        showTexture(t);
        draw(fullScreen(0.5f, kWhiteVertex));
    }
};

TEST_F(TexelDrop, DrawnTexturesHoldNoCopyAndReadBackExactly) {
    // 16: from the C heap; 1024: from the shared regions (5.3 MB with its chain).
    for (const D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8})
        for (const UINT size : {16u, 1024u}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", size " << size);
            IDirect3DTexture9* t = patterned(size, format);
            EXPECT_TRUE(memoryOf(t).holdsTexels()) << "not drawn yet: only the program has the texels";
            drawWith(t);
            EXPECT_FALSE(memoryOf(t).holdsTexels());
            EXPECT_EQ(wrongTexels(t, format), 0u);
            // Read back for the lock, dropped again on the next draw: the driver's copy is current.
            EXPECT_TRUE(memoryOf(t).holdsTexels());
            drawWith(t);
            EXPECT_FALSE(memoryOf(t).holdsTexels());
            EXPECT_EQ(wrongTexels(t, format), 0u);
        }
}

TEST_F(TexelDrop, WritesAfterTheDropAndEvictionReachThePicture) {
    IDirect3DTexture9* t = texture(4, 4, {0xFFFF0000u});
    drawWith(t);
    ASSERT_FALSE(memoryOf(t).holdsTexels());
    expectCentre({255, 0, 0});

    refresh();
    D3DLOCKED_RECT r;
    ASSERT_EQ(t->LockRect(0, &r, nullptr, 0), D3D_OK);
    for (int i = 0; i < 16; ++i) std::memcpy(static_cast<std::uint8_t*>(r.pBits) + 4 * i, "\xFF\x00\x00\xFF", 4);
    t->UnlockRect(0);
    drawWith(t);
    expectCentre({0, 0, 255});

    // Eviction throws the driver's copies away: the texels come back from it first.
    refresh();
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    ASSERT_EQ(d->EvictManagedResources(), D3D_OK);
    EXPECT_TRUE(memoryOf(t).holdsTexels());
    drawWith(t);
    expectCentre({0, 0, 255});
}

TEST_F(TexelDrop, TexelsOnlyTheDriverHeldAreLostWithTheDevice) {
    IDirect3DTexture9* dropped = patterned(8, D3DFMT_A8R8G8B8);
    IDirect3DTexture9* kept = patterned(8, D3DFMT_A8R8G8B8);
    drawWith(dropped);
    textures.clear();
    d->EndScene();
    offscreen.reset();
    D3DLOCKED_RECT r;
    EXPECT_EQ(dropped->LockRect(0, &r, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    EXPECT_EQ(wrongTexels(kept, D3DFMT_A8R8G8B8), 0u);
    dropped->Release();
    kept->Release();
}

TEST(TextureMemory, AFreedBlockGoesBackToTheSystemAndItsNeighboursStay) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "under AddressSanitizer blocks come from the C heap, which keeps freed memory in quarantine";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "under AddressSanitizer blocks come from the C heap, which keeps freed memory in quarantine";
#endif
#endif
    const std::size_t bytes = 3 * 1024 * 1024 + 100;  // large blocks, not page-aligned ends
    std::uint8_t* blocks[3];
    for (int i = 0; i < 3; ++i) {
        blocks[i] = textureMemory::allocate(bytes);
        std::memset(blocks[i], 0x11 * (i + 1), bytes);
    }
    textureMemory::release(blocks[1], bytes);

    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    auto* first = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(blocks[1]) + page - 1) / page * page);
    const std::size_t pages = (bytes - page) / page;
    std::vector<unsigned char> resident(pages);
    ASSERT_EQ(mincore(first, pages * page, resident.data()), 0);
    std::size_t stillResident = 0;
    for (unsigned char r : resident) stillResident += r & 1;
    EXPECT_EQ(stillResident, 0u) << "of " << pages << " pages";

    textureMemory::trim();
    for (const int i : {0, 2}) {
        std::size_t wrong = 0;
        for (std::size_t b = 0; b < bytes; ++b) wrong += blocks[i][b] != 0x11 * (i + 1);
        EXPECT_EQ(wrong, 0u) << "block " << i;
        textureMemory::release(blocks[i], bytes);
    }
}

}  // namespace
