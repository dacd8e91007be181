/*
 * Builds a RAR 2.x archive in memory: the seven-byte marker, a main header, then for each member a
 * file header followed by the member's stored bytes, encrypted when a cipher is chosen. Each
 * header is written with a zero CRC field and completed by sealHeader(). sealHeader() needs the
 * header to be the last thing in the buffer, so member data is appended only after sealing.
 * Members the format cannot hold and unknown cipher names are reported by throwing a std::string.
 */
#include "RarWriter.h"

#include "rar/Crc32.h"
#include "rar/RarCiphers.h"
#include "rar/UnicodeName.h"

namespace rar {
namespace {

// Little-endian, as the headers store every multi-byte field; only the low 16 bits of `v` are
// written.
void put16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Fills in HEAD_CRC of the header that starts at `start` and runs to the end of `out`.
void sealHeader(std::vector<unsigned char>& out, std::size_t start) {
    // The CRC covers the header from its type byte on, skipping the two CRC bytes themselves, and
    // only its low 16 bits are stored.
    const std::uint32_t crc = crc32(out.data() + start + 2, out.size() - start - 2) & 0xFFFF;
    out[start] = static_cast<unsigned char>(crc);
    out[start + 1] = static_cast<unsigned char>(crc >> 8);
}

std::uint8_t versionFor(WriterCipher cipher) {
    switch (cipher) {
        case WriterCipher::Rar13: return 13;
        case WriterCipher::Rar15: return 15;
        // Rar20 and None both give version 20.
        default: return 20;
    }
}

}  // namespace

WriterCipher parseWriterCipher(std::string_view text) {
    if (text == "2.0" || text == "20") return WriterCipher::Rar20;
    if (text == "1.5" || text == "15") return WriterCipher::Rar15;
    if (text == "1.3" || text == "13") return WriterCipher::Rar13;
    if (text == "none") return WriterCipher::None;
    throw "unknown cipher \"" + std::string(text) + "\" (use 2.0, 1.5 or 1.3)";
}

std::vector<unsigned char> buildStoredArchive(const std::vector<WriterMember>& members, WriterCipher cipher,
                                              std::string_view password) {
    std::vector<unsigned char> out = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};

    const std::size_t main = out.size();
    put16(out, 0);
    out.push_back(0x73);
    put16(out, 0);   // flags
    // 13 bytes: CRC 2, type 1, flags 2, size 2, and the six reserved bytes written next.
    put16(out, 13);  // header size
    put16(out, 0);   // reserved
    put32(out, 0);
    sealHeader(out, main);

    for (const WriterMember& m : members) {
        // The cap leaves room for the Rar20 padding below: 0xFFFFFFF0 is already a multiple of 16,
        // while one byte more would round up past 32 bits.
        if (m.data.size() > 0xFFFFFFF0u) throw m.name + ": too large for a RAR 2.x member";
        std::string nameField = m.name;
        // The OEM name and the encoded Unicode name share one field, separated by a zero byte,
        // which is why a zero inside `name` is refused below.
        if (!m.unicodeName.empty()) nameField += '\0' + encodeUnicodeName(m.unicodeName);
        // The field's length plus the 32 fixed header bytes must fit in the 16-bit header size.
        if (m.name.empty() || m.name.find('\0') != std::string::npos || nameField.size() > 0xFFFF - 32)
            throw "bad member name \"" + m.name + "\"";
        std::vector<unsigned char> packed = m.data;
        switch (cipher) {
            case WriterCipher::None: break;
            // Each member gets a new cipher object built from the password.
            case WriterCipher::Rar13: Rar13Cipher(password).encrypt(packed.data(), packed.size()); break;
            case WriterCipher::Rar15: Rar15Cipher(password).apply(packed.data(), packed.size()); break;
            case WriterCipher::Rar20:
                // Whole 16-byte blocks: the reader keeps only the first UNP_SIZE bytes.
                packed.resize((packed.size() + 15) / 16 * 16, 0);
                Rar20Cipher(password).encrypt(packed.data(), packed.size());
                break;
        }
        const std::size_t start = out.size();
        put16(out, 0);
        out.push_back(0x74);
        // 0x0004 marks an encrypted member and 0x0200 a name with a Unicode part; 0x8000 is set
        // for every member.
        put16(out, 0x8000 | (cipher != WriterCipher::None ? 0x0004 : 0) | (m.unicodeName.empty() ? 0 : 0x0200));
        put16(out, static_cast<std::uint32_t>(32 + nameField.size()));
        // The packed size can exceed the real size: with Rar20 a 20-byte file is padded to 32, (20
        // + 15) / 16 * 16.
        put32(out, static_cast<std::uint32_t>(packed.size()));
        put32(out, static_cast<std::uint32_t>(m.data.size()));
        out.push_back(2);  // host: Win32, so '\' separates directories
        // The CRC is taken over the original bytes, before padding and encryption.
        put32(out, crc32(m.data.data(), m.data.size()));
        put32(out, m.dosTime);
        out.push_back(versionFor(cipher));
        out.push_back(0x30);  // stored
        put16(out, static_cast<std::uint32_t>(nameField.size()));
        put32(out, 0x20);  // archive attribute
        out.insert(out.end(), nameField.begin(), nameField.end());
        sealHeader(out, start);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

}  // namespace rar
