/*
 * Keeps a process-wide table of image files decoded ahead of time. One thread calls prepare on
 * some file bytes, and another can later call take with the same bytes to receive the finished mip
 * chain. Both go through a single Store guarded by one mutex. prepare records an entry as Working
 * and decodes outside the lock, then marks the entry Ready or Done and wakes any waiters; take
 * blocks on the condition variable until the entry it matched stops being Working. An entry that
 * is taken, fails, or was asked for first ends as Done, so each file's texels are handed out at
 * most once.
 */
#include "platform/gfx/PreparedTextures.h"

#include <condition_variable>
#include <deque>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/gfx/MipChain.h"
#include "platform/gfx/TextureMemory.h"

namespace preparedTextures {
namespace {

// Texels held for files nobody has asked for yet are bounded.
constexpr std::size_t kMaxHeldBytes = 160u << 20;
// Files remembered (prepared, being prepared, or asked for first) are bounded too.
constexpr std::size_t kMaxEntries = 4096;

// Hashes the whole file. The hash only narrows the search: take still compares the size and every
// byte before handing texels out, while prepare treats a matching hash as already seen.
std::uint64_t fingerprint(const void* data, std::size_t size) {
    std::uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

struct Entry {
    enum class State { Working, Ready, Done };
    State state = State::Working;
    std::uint64_t print = 0;
    std::vector<unsigned char> file;  // empty for a file asked for before it was prepared
    Prepared texels;
};

class Store {
public:
    void prepare(const void* file, std::size_t size) {
        const std::uint64_t print = fingerprint(file, size);
        Entry* entry = nullptr;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            active_ = true;
            // A placeholder left by take has an empty file, so it matches any size with this hash
            // and a later preparation is skipped. An earlier preparation with the same hash and
            // size is skipped too.
            for (const Entry& e : entries_)
                if (e.print == print && (e.file.empty() || e.file.size() == size)) return;
            // Once either bound is hit, new files are skipped. held_ falls back only as texels are
            // taken, and nothing in Store removes entries, so after 4096 files no more are
            // recorded.
            if (held_ >= kMaxHeldBytes || entries_.size() >= kMaxEntries) return;
            entries_.push_back(Entry{});
            entry = &entries_.back();
            entry->print = print;
            const auto* bytes = static_cast<const unsigned char*>(file);
            entry->file.assign(bytes, bytes + size);
        }
        // Decoding runs without the lock, so take on other files is not held up; entry stays valid
        // across this unlocked stretch (see entries_).
        Prepared texels;
        const bool ok = decode(file, size, texels);
        const std::lock_guard<std::mutex> lock(mutex_);
        // The bound is checked again with the real size. Texels that would push held_ past 160 MiB
        // (167772160 bytes) are freed and the entry ends Done, so take on it returns false.
        if (ok && held_ + texels.bytes <= kMaxHeldBytes) {
            entry->texels = texels;
            entry->state = Entry::State::Ready;
            held_ += texels.bytes;
        } else {
            textureMemory::release(texels.texels, texels.bytes);
            entry->state = Entry::State::Done;
        }
        changed_.notify_all();
    }

    bool take(const void* file, std::size_t size, Prepared& out) {
        {
            // Nothing is ever prepared in most programs: no need to look.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!active_) return false;
        }
        const std::uint64_t print = fingerprint(file, size);
        std::unique_lock<std::mutex> lock(mutex_);
        for (Entry& e : entries_) {
            if (e.print != print || e.file.size() != size || std::memcmp(e.file.data(), file, size) != 0) continue;
            // Blocks while another thread is still decoding these bytes; the notify_all in prepare
            // wakes it.
            changed_.wait(lock, [&] { return e.state != Entry::State::Working; });
            if (e.state != Entry::State::Ready) return false;
            out = e.texels;
            held_ -= e.texels.bytes;
            e.texels = Prepared{};
            e.state = Entry::State::Done;
            return true;
        }
        // Not prepared (yet): the caller decodes, and a later preparation is skipped.
        if (entries_.size() >= kMaxEntries) return false;
        entries_.push_back(Entry{});
        entries_.back().print = print;
        entries_.back().state = Entry::State::Done;
        return false;
    }

private:
    static bool decode(const void* file, std::size_t size, Prepared& out) {
        try {
            ImageDecoder decoder(file, size);
            std::string error;
            if (!decoder.readHeader(error)) return false;
            out.width = decoder.width();
            out.height = decoder.height();
            out.hasAlpha = decoder.hasAlpha();
            out.bytes = mipChainBytes(out.width, out.height);
            out.texels = textureMemory::allocate(out.bytes);
            if (!decoder.decode(out.texels, std::size_t(out.width) * 4, PixelOrder::Bgra, error)) return false;
            buildMipChain(out.texels, out.width, out.height);
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> entries_;  // stable addresses while growing
    std::size_t held_ = 0;
    bool active_ = false;
};

// Never destroyed: a preparing thread may still be at work when the process ends.
Store& store() {
    static auto* s = new Store;
    return *s;
}

}  // namespace

void prepare(const void* file, std::size_t size) {
    if (file != nullptr && size > 0) store().prepare(file, size);
}

bool take(const void* file, std::size_t size, Prepared& out) {
    // out is cleared first, so a false result always leaves it empty.
    out = Prepared{};
    return file != nullptr && size > 0 && store().take(file, size, out);
}

}  // namespace preparedTextures
