#include "rar/MemberExtractor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "rar/Crc32.h"
#include "rar/RarCiphers.h"
#include "rar/ReadAhead.h"
#include "rar/RarUnpacker.h"

namespace rar {
namespace {

// The most one packed byte can yield: a one-bit code can repeat a match of up to about 300
// bytes. A member declaring more than this for its packed size is damaged, and is refused
// before any work or memory is spent on it.
constexpr std::uint64_t kMaxExpansionPerByte = 8 * 320;
constexpr std::uint64_t kMaxMemberSize = 0xFFFFFFFFu;

bool isRar15Algorithm(std::uint8_t unpVer) { return unpVer >= 13 && unpVer <= 15; }

}  // namespace

MemberSupport memberSupport(const MemberHeader& m) {
    if (m.isDirectory()) return MemberSupport::Directory;
    if (m.flags & (kFileSplitBefore | kFileSplitAfter)) return MemberSupport::SplitMember;
    if (m.unpSize > kMaxMemberSize) return MemberSupport::TooLarge;
    if (m.unpVer < 13 || m.unpVer > 20) return MemberSupport::UnsupportedVersion;
    // Encryption exists only for 13 (1.3 cipher), 15 (1.5) and 20 (2.0); other versions in
    // this range would name the later AES scheme.
    if (m.encrypted() && m.unpVer != 13 && m.unpVer != 15 && m.unpVer != 20) return MemberSupport::UnsupportedVersion;
    if (m.method < kMethodStore || m.method > 0x35) return MemberSupport::UnsupportedMethod;
    // No compression algorithm has versions 16 to 19.
    if (!m.stored() && m.unpVer > 15 && m.unpVer < 20) return MemberSupport::UnsupportedVersion;
    return MemberSupport::Supported;
}

std::string supportText(MemberSupport support) {
    switch (support) {
        case MemberSupport::Supported: return "supported";
        case MemberSupport::Directory: return "is a directory";
        case MemberSupport::UnsupportedVersion: return "unsupported RAR version";
        case MemberSupport::UnsupportedMethod: return "unsupported compression method";
        case MemberSupport::SplitMember: return "multi-volume member not supported";
        case MemberSupport::TooLarge: return "member larger than 4 GB";
    }
    return "unsupported";
}

MemberExtractor::MemberExtractor(const ByteSource& source, const ArchiveListing& listing, std::string password)
    : source_(source), listing_(listing), password_(std::move(password)) {}

MemberExtractor::~MemberExtractor() = default;

bool MemberExtractor::decodesToState(std::size_t index) const {
    const MemberHeader& m = listing_.members[index];
    return !m.isDirectory() && !m.stored();
}

// RAR 1.5 never marks members solid: in a solid archive every member after the first one
// continues. From 2.0 on each member carries its own flag.
bool MemberExtractor::continuesSolidState(std::size_t index) const {
    const MemberHeader& m = listing_.members[index];
    if (isRar15Algorithm(m.unpVer)) return listing_.solid() && index > 0;
    return (m.flags & kFileSolid) != 0;
}

void MemberExtractor::FreeDeleter::operator()(unsigned char* p) const { std::free(p); }

// The member's packed bytes, decrypted, in a C heap block followed by `padding` zero bytes.
MemberExtractor::CBuffer MemberExtractor::readPacked(const MemberHeader& m, std::size_t padding) const {
    // The scan checked that the packed data lies inside the source.
    const auto size = static_cast<std::size_t>(m.packSize);
    // Decrypted ahead on the second thread from these very bytes: nothing left to do.
    if (m.encrypted())
        if (unsigned char* ready = readAhead::take(source_, m.dataOffset, size, m.unpVer, password_, padding))
            return CBuffer(ready);
    CBuffer data(static_cast<unsigned char*>(std::malloc(std::max<std::size_t>(size + padding, 1))));
    if (!data) throw std::string("out of memory");
    if (!source_.readAt(m.dataOffset, data.get(), size)) throw m.name + ": packed data runs past the end (archive truncated)";
    std::memset(data.get() + size, 0, padding);
    if (m.encrypted()) decryptPacked(m.unpVer, password_, data.get(), size);
    return data;
}

long MemberExtractor::previousDecoding(std::size_t index) const {
    while (index > 0)
        if (decodesToState(--index)) return static_cast<long>(index);
    return -1;
}

unsigned char* MemberExtractor::decodeMember(std::size_t index, bool keep, std::uint64_t* size) {
    const MemberHeader& m = listing_.members[index];
    const MemberSupport support = memberSupport(m);
    if (support != MemberSupport::Supported) throw m.name + ": " + supportText(support);
    if (!m.headerCrcOk) throw m.name + ": header damaged (header CRC)";
    if (!m.stored() && m.unpSize > m.packSize * kMaxExpansionPerByte + 64)
        throw m.name + ": corrupt header (unpacked size impossible for the packed size)";
    if (m.stored() && m.unpSize > m.packSize) throw m.name + ": corrupt header (stored size larger than packed)";

    OutputSink out(keep, m.unpSize);
    if (m.stored()) {
        // The packed bytes are the member (after any cipher padding): no second copy.
        out.adopt(readPacked(m, 0).release(), static_cast<std::size_t>(m.unpSize));
    } else {
        const CBuffer packed = readPacked(m, BitReader::kPadding);
        if (!unpacker_) unpacker_ = std::make_unique<RarUnpacker>();
        const bool solid = continuesSolidState(index) && lastDecoded_ >= 0 &&
                           lastDecoded_ == previousDecoding(index);
        lastDecoded_ = -1;
        try {
            if (isRar15Algorithm(m.unpVer))
                unpacker_->unpack15(packed.get(), static_cast<std::size_t>(m.packSize), m.unpSize, solid, out);
            else
                unpacker_->unpack20(packed.get(), static_cast<std::size_t>(m.packSize), m.unpSize, solid, out);
        } catch (const std::string& e) {
            throw m.name + ": " + e;
        }
        lastDecoded_ = static_cast<long>(index);
    }
    if (out.size() != m.unpSize) throw m.name + ": corrupt data (size mismatch)";
    if (out.crc() != m.fileCrc) {
        if (!m.stored()) lastDecoded_ = -1;
        throw m.name + (m.encrypted() ? ": CRC failed (corrupt data or wrong password)" : ": CRC failed (corrupt data)");
    }
    if (size != nullptr) *size = out.size();
    return keep ? out.release() : nullptr;
}

unsigned char* MemberExtractor::run(std::size_t index, bool keep, std::uint64_t* size) {
    if (index >= listing_.members.size()) throw std::string("no such member");
    if (decodesToState(index) && continuesSolidState(index)) {
        // Find where this solid group starts, or continue from what was decoded last.
        std::size_t start = index;
        while (true) {
            std::size_t prev = start;
            while (prev > 0 && !decodesToState(prev - 1)) --prev;
            if (prev == 0) break;
            --prev;
            if (lastDecoded_ == static_cast<long>(prev)) {
                start = prev + 1;
                break;
            }
            start = prev;
            if (!continuesSolidState(prev)) break;
        }
        for (std::size_t i = start; i < index; ++i)
            if (decodesToState(i)) decodeMember(i, false, nullptr);
    }
    return decodeMember(index, keep, size);
}

unsigned char* MemberExtractor::extract(std::size_t index, std::uint64_t* size) { return run(index, true, size); }

void MemberExtractor::test(std::size_t index) { run(index, false, nullptr); }

}  // namespace rar
