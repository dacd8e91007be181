#include "platform/gfx/Resources.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Zeroed memory for texture levels. Filling a texture mostly costs the first touch of fresh
// memory, one page fault per 4 KB page, and faults are dear on virtual machines. Large blocks
// are therefore carved one after the other out of 2 MB-aligned regions that the kernel may
// back with huge pages (one fault per 2 MB), and a second thread keeps the pages just past
// the last block faulted in ahead of need, so that on two cores the decoding thread rarely
// waits for a fault. A region is returned when its last block dies; the newest region is kept
// for reuse, its used pages dropped so they read as zeros again. Small blocks, and every block
// under AddressSanitizer (so overruns stay caught), come from calloc.
class TextureMemory {
public:
    static std::uint8_t* allocate(std::size_t bytes) {
        if (kSanitized || bytes < kLargeBlock) return callocOrThrow(bytes);
        return instance().take(roundUp(bytes, kAlignment));
    }

    static void release(std::uint8_t* block, std::size_t bytes) {
        if (block == nullptr) return;
        if (kSanitized || bytes < kLargeBlock) {
            std::free(block);
            return;
        }
        instance().give(block);
    }

private:
    static constexpr std::size_t kLargeBlock = 256 * 1024;
    static constexpr std::size_t kHugePage = 2 * 1024 * 1024;
    // Address space only: pages count once touched.
    static constexpr std::size_t kRegionSize = 256 * 1024 * 1024;
    static constexpr std::size_t kAlignment = 64;
    // How far past the last block the second thread faults pages in: the most memory held
    // resident without a texture in it.
    static constexpr std::size_t kLookAhead = 16 * 1024 * 1024;

    struct Region {
        std::uint8_t* base;
        std::size_t size;
        std::size_t used;
        std::size_t live;
    };

    static std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

    static std::uint8_t* callocOrThrow(std::size_t bytes) {
        auto* block = static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(bytes, 1), 1));
        if (block == nullptr) throw std::bad_alloc();
        return block;
    }

    // Never destroyed: textures may die during static destruction, and the second thread
    // runs until the process ends.
    static TextureMemory& instance() {
        static auto* memory = new TextureMemory;
        return *memory;
    }

    std::uint8_t* take(std::size_t bytes) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (regions_.empty() || regions_.back().size - regions_.back().used < bytes) {
            if (!regions_.empty() && regions_.back().live == 0) {
                munmap(regions_.back().base, regions_.back().size);
                regions_.pop_back();
            }
            regions_.push_back(map(bytes));
            faultedTo_ = regions_.back().base;
        }
        Region& r = regions_.back();
        std::uint8_t* block = r.base + r.used;
        r.used += bytes;
        ++r.live;
        faultAhead(r);
        return block;
    }

    void give(std::uint8_t* block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < regions_.size(); ++i) {
            Region& r = regions_[i];
            if (block < r.base || block >= r.base + r.size) continue;
            if (--r.live > 0) return;
            if (i + 1 == regions_.size()) {
                madvise(r.base, std::max(r.used, std::size_t(faultedTo_ - r.base)), MADV_DONTNEED);
                r.used = 0;
                faultedTo_ = wantedTo_ = r.base;
            } else {
                munmap(r.base, r.size);
                regions_.erase(regions_.begin() + static_cast<std::ptrdiff_t>(i));
            }
            return;
        }
    }

    // Asks the second thread (started on first need) to fault in the pages up to kLookAhead
    // past the newest block. Called with the mutex held.
    void faultAhead(const Region& r) {
        if (!canFaultAhead_) return;
        wantedTo_ = r.base + std::min(r.size, roundUp(r.used + kLookAhead, kHugePage));
        if (!faulterStarted_) {
            try {
                std::thread(&TextureMemory::faultPages, this).detach();
                faulterStarted_ = true;
            } catch (const std::system_error&) {
                canFaultAhead_ = false;
                return;
            }
        }
        wake_.notify_one();
    }

    // The second thread: prefaults the newest region's pages, 2 MB at a time, up to where it
    // is asked to. The kernel keeps what is in them (zeros, or what a texture wrote meanwhile).
    void faultPages() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return faultedTo_ < wantedTo_; });
            std::uint8_t* from = faultedTo_;
            const std::size_t n = std::min(kHugePage, std::size_t(wantedTo_ - from));
            lock.unlock();
            const int result = madvise(from, n, MADV_POPULATE_WRITE);
            const int error = errno;
            lock.lock();
            if (result != 0 && error == EINVAL) {  // a kernel without it: faults stay where they are
                canFaultAhead_ = false;
                wantedTo_ = faultedTo_;
                return;
            }
            // Unless the region was reset or replaced meanwhile.
            if (faultedTo_ == from) faultedTo_ = from + n;
        }
    }

    // A fresh zeroed region of at least `bytes`, starting on a huge-page boundary.
    static Region map(std::size_t bytes) {
        const std::size_t size = roundUp(std::max(bytes, kRegionSize), kHugePage);
        void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        auto* start = static_cast<std::uint8_t*>(raw);
        auto* base = reinterpret_cast<std::uint8_t*>(roundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
        if (base > start) munmap(start, static_cast<std::size_t>(base - start));
        if (base + size < start + size + kHugePage)
            munmap(base + size, static_cast<std::size_t>(start + size + kHugePage - (base + size)));
        madvise(base, size, MADV_HUGEPAGE);  // a hint: without huge pages the region still works
        return Region{base, size, 0, 0};
    }

    std::mutex mutex_;
    std::vector<Region> regions_;
    // The newest region is faulted in up to faultedTo_; the second thread works towards wantedTo_.
    std::uint8_t* faultedTo_ = nullptr;
    std::uint8_t* wantedTo_ = nullptr;
    bool canFaultAhead_ = true;
    bool faulterStarted_ = false;
    std::condition_variable wake_;
};

}  // namespace

HRESULT ByteStorage::lock(UINT offset, UINT size, void** data) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (offset == 0 && size == 0) {
        *data = bytes_.data();
        return D3D_OK;
    }
    if (offset > bytes_.size() || (size != 0 && size > bytes_.size() - offset)) return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    return D3D_OK;
}

MemoryVertexBuffer::MemoryVertexBuffer(ObjectOwner* owner, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool)
    : DeviceObject(owner, Kind::VertexBuffer, static_cast<IDirect3DVertexBuffer9*>(this)), storage_(length) {
    desc_.Usage = usage;
    desc_.Pool = pool;
    desc_.Size = length;
    desc_.FVF = fvf;
}

HRESULT MemoryVertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    used("Lock", {offsetToLock, sizeToLock, flags});
    if (failLock) return D3DERR_INVALIDCALL;
    return storage_.lock(offsetToLock, sizeToLock, data);
}

HRESULT MemoryVertexBuffer::Unlock() {
    used("Unlock", {});
    ++version;
    return D3D_OK;
}

HRESULT MemoryVertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

MemoryIndexBuffer::MemoryIndexBuffer(ObjectOwner* owner, UINT length, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool)
    : DeviceObject(owner, Kind::IndexBuffer, static_cast<IDirect3DIndexBuffer9*>(this)), storage_(length) {
    desc_.Format = format;
    desc_.Usage = usage;
    desc_.Pool = pool;
    desc_.Size = length;
}

HRESULT MemoryIndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, void** data, DWORD flags) {
    used("Lock", {offsetToLock, sizeToLock, flags});
    if (failLock) return D3DERR_INVALIDCALL;
    return storage_.lock(offsetToLock, sizeToLock, data);
}

HRESULT MemoryIndexBuffer::Unlock() {
    used("Unlock", {});
    ++version;
    return D3D_OK;
}

HRESULT MemoryIndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = desc_;
    return D3D_OK;
}

UINT MemoryTexture::fullChainLength(UINT width, UINT height) {
    UINT levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
        ++levels;
    }
    return levels;
}

MemoryTexture::MemoryTexture(ObjectOwner* owner, UINT width, UINT height, UINT levels, DWORD usage,
                             D3DFORMAT format, D3DPOOL pool)
    : DeviceObject(owner, Kind::Texture, static_cast<IDirect3DTexture9*>(this)), width_(width), height_(height), format_(format), usage_(usage), pool_(pool) {
    UINT full = fullChainLength(width, height);
    UINT count = levels == 0 ? full : std::min(levels, full);
    std::vector<std::size_t> offsets(count);
    for (UINT l = 0; l < count; ++l) {
        offsets[l] = storageBytes_;
        storageBytes_ += std::size_t(this->width(l)) * this->height(l) * 4;
    }
    storage_ = TextureMemory::allocate(storageBytes_);
    levels_.resize(count);
    for (UINT l = 0; l < count; ++l) levels_[l] = storage_ + offsets[l];
    // X8R8G8B8 texels start opaque so that unwritten alpha never shows.
    if (format == D3DFMT_X8R8G8B8) {
        auto* texel = reinterpret_cast<std::uint32_t*>(storage_);
        const std::uint32_t opaque = D3DCOLOR_ARGB(0xFF, 0, 0, 0);
        for (std::size_t i = 0, n = storageBytes_ / 4; i < n; ++i) texel[i] = opaque;
    }
}

MemoryTexture::~MemoryTexture() { TextureMemory::release(storage_, storageBytes_); }

UINT MemoryTexture::width(UINT level) const { return std::max(1u, width_ >> level); }
UINT MemoryTexture::height(UINT level) const { return std::max(1u, height_ >> level); }

HRESULT MemoryTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    used("GetLevelDesc", {level});
    if (!desc || level >= levels_.size()) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{};
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Width = width(level);
    desc->Height = height(level);
    return D3D_OK;
}

HRESULT MemoryTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    used("LockRect", {level, flags});
    if (failLock) return D3DERR_INVALIDCALL;
    if (!locked || level >= levels_.size()) return D3DERR_INVALIDCALL;
    UINT w = width(level);
    UINT h = height(level);
    std::size_t offset = 0;
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            UINT(rect->right) > w || UINT(rect->bottom) > h)
            return D3DERR_INVALIDCALL;
        offset = (std::size_t(rect->top) * w + std::size_t(rect->left)) * 4;
    }
    locked->Pitch = static_cast<INT>(w * 4);
    locked->pBits = levels_[level] + offset;
    return D3D_OK;
}

HRESULT MemoryTexture::UnlockRect(UINT level) {
    used("UnlockRect", {level});
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    ++version;
    return D3D_OK;
}
