/*
 * Decrypts an archive's encrypted members ahead of need on one background thread, owned by a
 * single process-wide Worker. The worker scans the archive and decrypts each eligible member in
 * archive order. It stores the result in a map keyed by the member's data offset, with a state
 * that moves from Working to Ready, and to Seen while the stored-member hook reads it. take()
 * either claims an entry the worker has not reached, which makes the worker skip it, or waits for
 * it, moves it out and leaves Claimed behind. It hands out the bytes only after re-reading the
 * caller's source and finding the same packed bytes. One mutex guards every field, and one
 * condition variable wakes the waiting callers.
 */
#include "rar/ReadAhead.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "rar/BitReader.h"
#include "rar/ByteSource.h"
#include "rar/MemberExtractor.h"
#include "rar/RarArchive.h"
#include "rar/RarCiphers.h"

namespace rar::readAhead {
namespace {

// Decrypted bytes kept for members nobody has asked for yet are bounded.
constexpr std::size_t kMaxHeldBytes = 64u << 20;
// sameBytes re-reads the caller's bytes in pieces of this size, so checking a large member needs
// only one small buffer.
constexpr std::size_t kCompareChunk = 64 * 1024;

struct Entry {
    // Seen: Ready, while the stored-member hook looks at it.
    enum class State { Working, Ready, Seen, Claimed };
    State state = State::Working;
    std::size_t size = 0;
    std::size_t storedSize = 0;  // the member's size when it is stored, else 0
    // Kept so a caller asking with another version, and so another cipher, gets null.
    std::uint8_t unpVer = 0;
    std::vector<unsigned char> packed;  // the bytes as read, to compare with the caller's
    // Owned by the entry until take() returns it, after which the caller must free it; the
    // destructor frees whatever is still held.
    unsigned char* plain = nullptr;     // followed by BitReader::kPadding zero bytes
};

class Worker {
public:
    // The thread checks stop_ only between members, so the join can wait for one decryption to
    // finish; taken entries were reset with a null plain, so free() skips them.
    ~Worker() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        if (thread_.joinable()) thread_.join();
        for (auto& [offset, entry] : entries_) std::free(entry.plain);
    }

    // Only the first call does anything. If the thread cannot be created, started_ stays true with
    // an empty map, so every take() marks its member Claimed and returns null.
    void start(const char* archivePath, const char* password,
               std::function<void(const unsigned char*, std::size_t)> eachStoredMember) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (started_) return;
        started_ = true;
        password_ = password != nullptr ? password : "";
        eachStoredMember_ = std::move(eachStoredMember);
        try {
            thread_ = std::thread(&Worker::run, this, std::string(archivePath));
        } catch (const std::system_error&) {
            // No second thread: every member is decrypted by its caller.
        }
    }

    unsigned char* take(const ByteSource& source, std::uint64_t offset, std::size_t size, std::uint8_t unpVer,
                        const std::string& password, std::size_t padding) {
        Entry taken;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Every block holds BitReader::kPadding zero bytes after the data, so any smaller
            // padding is already satisfied.
            if (!started_ || password != password_ || padding > BitReader::kPadding) return nullptr;
            auto it = entries_.find(offset);
            if (it == entries_.end()) {
                // Not reached yet: the caller decrypts it, and the worker leaves it alone.
                entries_[offset].state = Entry::State::Claimed;
                return nullptr;
            }
            // Working lasts until the worker stores its result, and Seen lasts while the hook
            // reads the block. std::map iterators stay valid while the lock is released.
            ready_.wait(lock, [&] {
                return it->second.state != Entry::State::Working && it->second.state != Entry::State::Seen;
            });
            // Claimed here means the member was already handed out, or its decryption failed.
            if (it->second.state != Entry::State::Ready) return nullptr;
            taken = std::move(it->second);
            // A Claimed tombstone stays behind, so a second take() for this offset returns null
            // and the worker does not decrypt it again.
            it->second = Entry{};
            it->second.state = Entry::State::Claimed;
            held_ -= taken.size;
        }
        // Compared outside the lock because reading the source may be slow; on a mismatch the
        // block is freed and the caller decrypts for itself.
        if (taken.size == size && taken.unpVer == unpVer && sameBytes(source, offset, taken.packed)) {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++progress_.handedOut;
            return taken.plain;
        }
        std::free(taken.plain);
        return nullptr;
    }

    Progress progress() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return progress_;
    }

private:
    // For 150000 packed bytes it compares pieces of 65536, 65536 and 18928 bytes. With empty
    // packed bytes the chunk is empty, the loop never runs, and the result is true.
    static bool sameBytes(const ByteSource& source, std::uint64_t offset, const std::vector<unsigned char>& packed) {
        std::vector<unsigned char> chunk(std::min(kCompareChunk, packed.size()));
        for (std::size_t at = 0; at < packed.size(); at += chunk.size()) {
            const std::size_t n = std::min(chunk.size(), packed.size() - at);
            if (!source.readAt(offset + at, chunk.data(), n) || std::memcmp(chunk.data(), packed.data() + at, n) != 0)
                return false;
        }
        return true;
    }

    void run(std::string archivePath) {
        try {
            // The worker opens its own source, separate from any the callers use.
            const FileSource source(archivePath);
            const ArchiveListing listing = scanArchive(source);
            for (const MemberHeader& m : listing.members) {
                if (!m.encrypted() || memberSupport(m) != MemberSupport::Supported || !m.headerCrcOk) continue;
                const auto size = static_cast<std::size_t>(m.packSize);
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    if (stop_) return;
                    // Reaching the budget ends read-ahead for the rest of the archive, hook
                    // included, rather than skipping only this member.
                    if (held_ + size > kMaxHeldBytes) return;
                    if (!entries_.emplace(m.dataOffset, Entry{}).second) continue;  // claimed
                }
                // Decryption runs without the lock, so take() calls for other members go on
                // meanwhile.
                Entry done;
                done.size = size;
                done.storedSize = m.stored() ? static_cast<std::size_t>(m.unpSize) : 0;
                done.unpVer = m.unpVer;
                if (decrypt(source, m, done)) {
                    done.state = Entry::State::Ready;
                } else {
                    // A failed member becomes Claimed, so a waiting take() wakes and returns null
                    // at once.
                    std::free(done.plain);
                    done = Entry{};
                    done.state = Entry::State::Claimed;
                }
                const std::lock_guard<std::mutex> lock(mutex_);
                if (done.state == Entry::State::Ready) {
                    held_ += size;
                    ++progress_.decrypted;
                }
                entries_[m.dataOffset] = std::move(done);
                ready_.notify_all();
            }
            // The hook runs only after every eligible member has been decrypted.
            if (eachStoredMember_) showStoredMembers(listing);
        } catch (...) {
            // Nothing read ahead from here on; callers decrypt for themselves.
        }
        // Members still marked as being worked on (none, unless an exception cut in) are released.
        const std::lock_guard<std::mutex> lock(mutex_);
        // Without this, a take() waiting on a Working entry would wait forever once an exception
        // ended the loop.
        for (auto& [offset, entry] : entries_)
            if (entry.state == Entry::State::Working) entry.state = Entry::State::Claimed;
        ready_.notify_all();
    }

    // Hands each stored member still held to the hook, in archive order.
    void showStoredMembers(const ArchiveListing& listing) {
        for (const MemberHeader& m : listing.members) {
            Entry* entry = nullptr;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (stop_) return;
                auto it = entries_.find(m.dataOffset);
                // Only Ready stored members whose stored size fits inside the decrypted bytes are
                // shown.
                if (it == entries_.end() || it->second.state != Entry::State::Ready || it->second.storedSize == 0 ||
                    it->second.storedSize > it->second.size)
                    continue;
                entry = &it->second;
                // Seen makes take() wait, so the block is neither moved nor freed while the hook
                // reads it without the lock. Map node pointers stay valid.
                entry->state = Entry::State::Seen;
            }
            try {
                eachStoredMember_(entry->plain, entry->storedSize);
            } catch (...) {
                // Only a look: whatever the hook fails at, the member stays as it is.
            }
            const std::lock_guard<std::mutex> lock(mutex_);
            entry->state = Entry::State::Ready;
            ready_.notify_all();
        }
    }

    // The packed bytes are kept for the later comparison, and a copy padded with kPadding zeros is
    // decrypted in place; a thrown string or a failed allocation gives false.
    bool decrypt(const ByteSource& source, const MemberHeader& m, Entry& entry) const {
        try {
            entry.packed.resize(entry.size);
            if (!source.readAt(m.dataOffset, entry.packed.data(), entry.size)) return false;
            entry.plain = static_cast<unsigned char*>(std::malloc(entry.size + BitReader::kPadding));
            if (entry.plain == nullptr) return false;
            std::memcpy(entry.plain, entry.packed.data(), entry.size);
            std::memset(entry.plain + entry.size, 0, BitReader::kPadding);
            decryptPacked(m.unpVer, password_, entry.plain, entry.size);
            return true;
        } catch (const std::string&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    bool started_ = false;
    bool stop_ = false;
    std::string password_;
    std::function<void(const unsigned char*, std::size_t)> eachStoredMember_;
    std::map<std::uint64_t, Entry> entries_;
    // Sum of the packed sizes of decrypted entries not yet taken, checked against kMaxHeldBytes.
    std::size_t held_ = 0;
    Progress progress_;
    std::thread thread_;
};

Worker& worker() {
    // A function-local static: one worker per process, whose destructor stops and joins the thread
    // at exit.
    static Worker w;
    return w;
}

}  // namespace

void start(const char* archivePath, const char* password,
           std::function<void(const unsigned char*, std::size_t)> eachStoredMember) {
    // A null path starts nothing, so a later call with a path can still start the worker.
    if (archivePath != nullptr) worker().start(archivePath, password, std::move(eachStoredMember));
}

unsigned char* take(const ByteSource& source, std::uint64_t offset, std::size_t size, std::uint8_t unpVer,
                    const std::string& password, std::size_t padding) {
    return worker().take(source, offset, size, unpVer, password, padding);
}

Progress progress() { return worker().progress(); }

}  // namespace rar::readAhead
