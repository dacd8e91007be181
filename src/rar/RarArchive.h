#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rar/ByteSource.h"

namespace rar {

// Block types and flags of the RAR 1.5-2.x container.
enum BlockType : std::uint8_t {
    kMarkerBlock = 0x72,
    kMainHeader = 0x73,
    kFileHeader = 0x74,
    kCommentBlock = 0x75,
    kNewSubBlock = 0x7A,
    kEndBlock = 0x7B,
};

enum MainFlags : std::uint16_t {
    kMainVolume = 0x0001,
    kMainComment = 0x0002,
    kMainSolid = 0x0008,
    kMainEncryptedHeaders = 0x0080,
};

enum FileFlags : std::uint16_t {
    kFileSplitBefore = 0x0001,
    kFileSplitAfter = 0x0002,
    kFilePassword = 0x0004,
    kFileComment = 0x0008,
    kFileSolid = 0x0010,
    kFileWindowMask = 0x00E0,
    kFileDirectory = 0x00E0,
    kFileLarge = 0x0100,
    kFileUnicode = 0x0200,
    kFileSalt = 0x0400,
    kFileLongBlock = 0x8000,
};

inline constexpr std::uint8_t kMethodStore = 0x30;

struct MemberHeader {
    std::string name;         // the stored (OEM) name, up to the first 0 byte
    std::string unicodeName;  // the name in RAR's Unicode form as UTF-8, "" when there is none
    std::uint16_t flags = 0;
    std::uint64_t packSize = 0;
    std::uint64_t unpSize = 0;
    std::uint8_t hostOs = 0;
    std::uint32_t fileCrc = 0;
    std::uint32_t dosTime = 0;
    std::uint8_t unpVer = 0;
    std::uint8_t method = 0;
    std::uint32_t attributes = 0;
    std::uint64_t dataOffset = 0;  // block start + HEAD_SIZE
    bool headerCrcOk = true;

    // The name to show people: the Unicode form when there is one.
    const std::string& displayName() const { return unicodeName.empty() ? name : unicodeName; }
    bool encrypted() const { return (flags & kFilePassword) != 0; }
    bool stored() const { return method == kMethodStore; }
    // RAR 2.0 marks directories with all window bits; 1.5 only with the DOS attribute.
    bool isDirectory() const {
        return (flags & kFileWindowMask) == kFileDirectory || (unpVer < 20 && (attributes & 0x10) != 0);
    }
};

struct ArchiveListing {
    std::uint16_t mainFlags = 0;
    std::vector<MemberHeader> members;
    // Set when the walk stopped early on a damaged block; the members before it are usable.
    std::string damage;

    bool solid() const { return (mainFlags & kMainSolid) != 0; }
};

// Walks the blocks of an archive: the marker ("Rar!" 1A 07 00, or "UniquE!") at offset 0, a
// main header next, then file headers and other blocks up to an end block or the end of the
// data. Throws a text when the source is not such an archive. Every size is checked against
// the source before it is used.
ArchiveListing scanArchive(const ByteSource& source);

}  // namespace rar
