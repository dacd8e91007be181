#include "platform/gfx/TextureMemory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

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

// Filling a texture mostly costs the first touch of fresh memory, one page fault per 4 KB
// page, and faults are dear on virtual machines. Large blocks are therefore carved one after
// the other out of 2 MB-aligned regions that the kernel may back with huge pages (one fault
// per 2 MB), and a second thread keeps the pages just past the last block faulted in ahead of
// need, so that on two cores the decoding thread rarely waits for a fault. A region is
// returned when its last block dies; the newest region is kept for reuse, its used pages
// dropped so they read as zeros again. Small blocks, and every block under AddressSanitizer
// (so overruns stay caught), come from calloc.
class TextureMemory {
public:
    static std::uint8_t* allocate(std::size_t bytes) {
        if (kSanitized || bytes < kLargeBlock) return callocOrThrow(bytes);
        return instance().take(roundUp(bytes, kAlignment));
    }

    static void trimLookAhead() {
        if (!kSanitized) instance().trim();
    }

    static void release(std::uint8_t* block, std::size_t bytes) {
        if (block == nullptr) return;
        if (kSanitized || bytes < kLargeBlock) {
            std::free(block);
            return;
        }
        instance().give(block, bytes);
    }

private:
    static constexpr std::size_t kLargeBlock = 256 * 1024;
    static constexpr std::size_t kHugePage = 2 * 1024 * 1024;
    static constexpr std::size_t kPage = 4096;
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

    void give(std::uint8_t* block, std::size_t bytes) {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t i = 0; i < regions_.size(); ++i) {
            Region& r = regions_[i];
            if (block < r.base || block >= r.base + r.size) continue;
            if (--r.live > 0) {
                // Blocks are never reused, but their memory is: the pages wholly inside this
                // one go back to the system while its neighbours live on. The hole is kept
                // out of huge pages, else the kernel's background collapsing would fill it
                // with zeroed pages again.
                auto* first = reinterpret_cast<std::uint8_t*>(roundUp(reinterpret_cast<std::uintptr_t>(block), kPage));
                auto* end = reinterpret_cast<std::uint8_t*>(reinterpret_cast<std::uintptr_t>(block + bytes) / kPage * kPage);
                if (end > first) {
                    madvise(first, std::size_t(end - first), MADV_NOHUGEPAGE);
                    madvise(first, std::size_t(end - first), MADV_DONTNEED);
                }
                return;
            }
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

    // Gives back the newest region's pages faulted in past its last block and ends the
    // faulting ahead: later blocks (texels read back from the driver) fault their own pages.
    void trim() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (regions_.empty()) return;
        Region& r = regions_.back();
        auto* end = reinterpret_cast<std::uint8_t*>(roundUp(reinterpret_cast<std::uintptr_t>(r.base + r.used), kPage));
        const std::uint8_t* faulted = std::max(faultedTo_, wantedTo_);
        if (faulted > end) {
            madvise(end, std::size_t(faulted - end), MADV_NOHUGEPAGE);
            madvise(end, std::size_t(faulted - end), MADV_DONTNEED);
        }
        faultedTo_ = wantedTo_ = end;
        canFaultAhead_ = false;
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

namespace textureMemory {

namespace {
std::atomic<std::size_t> inUse{0};
}  // namespace

std::uint8_t* allocate(std::size_t bytes) {
    std::uint8_t* block = TextureMemory::allocate(bytes);
    inUse += bytes;
    return block;
}

void release(std::uint8_t* block, std::size_t bytes) {
    if (block == nullptr) return;
    TextureMemory::release(block, bytes);
    inUse -= bytes;
}

std::size_t bytesInUse() { return inUse.load(); }

void trim() { TextureMemory::trimLookAhead(); }

namespace {

struct HandOver {
    std::uint8_t* block = nullptr;
    std::size_t bytes = 0;
};
thread_local HandOver handedOver;

}  // namespace

void handOver(std::uint8_t* block, std::size_t bytes) { handedOver = HandOver{block, bytes}; }

std::uint8_t* takeHandedOver(std::size_t bytes) {
    if (handedOver.block == nullptr || handedOver.bytes != bytes) return nullptr;
    std::uint8_t* block = handedOver.block;
    handedOver = HandOver{};
    return block;
}

std::uint8_t* takeBack() {
    std::uint8_t* block = handedOver.block;
    handedOver = HandOver{};
    return block;
}

}  // namespace textureMemory
