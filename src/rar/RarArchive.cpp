/*
 * Reads the block structure of a RAR 1.5-2.x archive into a listing of member headers. scanArchive
 * checks the marker and the main header, then steps from block to block by each block's HEAD_SIZE
 * plus any packed or added data size, handing file headers to parseFileHeader. A damaged or
 * truncated block ends the walk with a damage text instead of an exception, so the members already
 * read are kept.
 */
#include "rar/RarArchive.h"
#include "rar/UnicodeName.h"

#include <cstring>

#include "rar/Crc32.h"

namespace rar {
namespace {

constexpr std::size_t kBaseHeaderSize = 7;
constexpr std::size_t kMainHeaderSize = 13;
constexpr std::size_t kFileHeaderFixedSize = 32;

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// The stored header CRC is the low half of the CRC-32 of the bytes after the CRC field.
bool headerCrcMatches(const unsigned char* header, std::size_t coveredEnd) {
    return (crc32(header + 2, coveredEnd - 2) & 0xFFFF) == le16(header);
}

bool parseFileHeader(const std::vector<unsigned char>& h, std::uint64_t blockStart, MemberHeader& m) {
    // Headers too short for the fixed fields are rejected, so the fixed offsets read below stay
    // inside h.
    if (h.size() < kFileHeaderFixedSize) return false;
    const unsigned char* p = h.data();
    m.flags = le16(p + 3);
    m.packSize = le32(p + 7);
    m.unpSize = le32(p + 11);
    m.hostOs = p[15];
    m.fileCrc = le32(p + 16);
    m.dosTime = le32(p + 20);
    m.unpVer = p[24];
    m.method = p[25];
    const std::size_t nameSize = le16(p + 26);
    m.attributes = le32(p + 28);
    std::size_t nameOffset = kFileHeaderFixedSize;
    // With the large-file flag, 8 more bytes hold the high 32 bits of both sizes and push the name
    // back; e.g. low 0x00000010 with high 0x00000001 gives 0x100000010.
    if (m.flags & kFileLarge) {
        if (h.size() < kFileHeaderFixedSize + 8) return false;
        m.packSize |= std::uint64_t(le32(p + 32)) << 32;
        m.unpSize |= std::uint64_t(le32(p + 36)) << 32;
        nameOffset += 8;
    }
    // Written as a subtraction so a huge nameSize cannot overflow; the length checks above keep
    // nameOffset within h.size().
    if (nameSize > h.size() - nameOffset) return false;
    const char* name = reinterpret_cast<const char*>(p + nameOffset);
    const void* nul = std::memchr(name, 0, nameSize);
    m.name.assign(name, nul != nullptr ? static_cast<const char*>(nul) - name : nameSize);
    // The Unicode form follows the first 0 byte inside the name field; with no 0 byte the flag is
    // ignored and unicodeName stays empty.
    if ((m.flags & kFileUnicode) && nul != nullptr)
        m.unicodeName = decodeUnicodeName(m.name, std::string_view(name + m.name.size() + 1, nameSize - m.name.size() - 1));
    m.dataOffset = blockStart + h.size();

    // An embedded old-style comment is not covered by the header CRC.
    std::size_t covered = h.size();
    if (m.flags & kFileComment) {
        // Coverage then ends after the name and, when present, the 8-byte salt; it is clamped so a
        // short header cannot make the CRC read past its end.
        covered = nameOffset + nameSize + ((m.flags & kFileSalt) ? 8 : 0);
        if (covered > h.size()) covered = h.size();
    }
    m.headerCrcOk = headerCrcMatches(p, covered);
    return true;
}

}  // namespace

ArchiveListing scanArchive(const ByteSource& source) {
    const std::uint64_t end = source.size();
    unsigned char marker[kBaseHeaderSize];
    if (!source.readAt(0, marker, sizeof marker) ||
        (std::memcmp(marker, "Rar!\x1a\x07\x00", 7) != 0 && std::memcmp(marker, "UniquE!", 7) != 0))
        throw std::string("not a RAR archive (no RAR 1.5-2.x marker)");

    unsigned char main[kMainHeaderSize];
    if (!source.readAt(kBaseHeaderSize, main, sizeof main) || main[2] != kMainHeader)
        throw std::string("no main header after the marker");
    const std::size_t mainSize = le16(main + 5);
    // mainSize comes from the header itself, so it is checked against the source before the full
    // header is read.
    if (mainSize < kMainHeaderSize || kBaseHeaderSize + mainSize > end) throw std::string("main header damaged");
    ArchiveListing listing;
    listing.mainFlags = le16(main + 3);
    {
        std::vector<unsigned char> full(mainSize);
        source.readAt(kBaseHeaderSize, full.data(), full.size());
        // With a main comment, the CRC covers only the 13 fixed bytes, the same rule as for file
        // headers.
        const std::size_t covered = (listing.mainFlags & kMainComment) ? kMainHeaderSize : mainSize;
        if (!headerCrcMatches(full.data(), covered)) throw std::string("main header damaged (header CRC)");
    }
    if (listing.mainFlags & kMainEncryptedHeaders)
        throw std::string("archive headers are encrypted (RAR 3 or later): not supported");

    std::uint64_t pos = kBaseHeaderSize + mainSize;
    std::vector<unsigned char> header;
    // pos never passes end, because every advance below is checked against end - pos or end -
    // next, so this subtraction cannot wrap.
    while (end - pos >= kBaseHeaderSize) {
        unsigned char base[11] = {};
        source.readAt(pos, base, kBaseHeaderSize);
        const std::uint8_t type = base[2];
        const std::uint16_t flags = le16(base + 3);
        const std::size_t headSize = le16(base + 5);
        // A header shorter than its own base fields would leave pos stuck or misread the next
        // block.
        if (headSize < kBaseHeaderSize || headSize > end - pos) {
            listing.damage = "damaged block header";
            break;
        }
        std::uint64_t next = pos + headSize;
        // File headers and new-style sub-blocks both carry packed data after the header, so both
        // are skipped over, but only file headers become members.
        if (type == kFileHeader || type == kNewSubBlock) {
            header.resize(headSize);
            source.readAt(pos, header.data(), headSize);
            MemberHeader member;
            if (!parseFileHeader(header, pos, member)) {
                listing.damage = "damaged file header";
                break;
            }
            if (member.packSize > end - next) {
                listing.damage = "archive truncated: packed data of " + member.name + " runs past the end";
                // A truncated member is still listed, so it stays visible to name lookups.
                if (type == kFileHeader) listing.members.push_back(std::move(member));
                break;
            }
            next += member.packSize;
            if (type == kFileHeader) listing.members.push_back(std::move(member));
        } else if (type == kEndBlock) {
            break;
        } else if (type != kMainHeader && type != kCommentBlock && (flags & kFileLongBlock)) {
            if (headSize < 11) {
                listing.damage = "damaged block header";
                break;
            }
            source.readAt(pos, base, 11);
            const std::uint32_t addSize = le32(base + 7);
            if (addSize > end - next) {
                listing.damage = "archive truncated";
                break;
            }
            next += addSize;
        }
        pos = next;
    }
    return listing;
}

}  // namespace rar
