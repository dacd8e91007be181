#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One asset, read whole into memory. Buffers are C heap blocks: PackFS::close releases them.
struct MemFile {
    std::uint32_t size;
    unsigned char* data;
    std::uint32_t pos;
};

// The packed file system: a member of the data archive "rizoda.ra" in the current directory
// first, then the loose file data/<name>. Failures are reported only by results; callers word
// their own messages.
namespace PackFS {

// A new MemFile at position 0, or null when neither source has the file.
MemFile* open(const char* name);
// Copies whole items of itemSize bytes until count items are copied or the next one would
// pass the end; returns how many were copied.
std::uint32_t read(void* dest, std::uint32_t itemSize, std::uint32_t count, MemFile* file);
// A heap copy (release with free) of the NUL-terminated text at pos; null for a null file.
// Never reads past the end: text that runs to the end without a NUL is taken as it is.
char* readString(MemFile* file);
// Releases the file and its buffer; null is accepted. Always 0.
int close(MemFile* file);

// What sees the bytes of every stored member the archive's read-ahead decrypts, on its thread,
// in archive order (the shell connects the image pre-decoder here). Takes effect for the read-
// ahead the first open starts; set it before then. Empty: the members are only decrypted.
using StoredMemberHook = std::function<void(const unsigned char* data, std::size_t size)>;
void setStoredMemberHook(StoredMemberHook hook);

// Why the last open on this thread gave null: empty when neither source has the file at all;
// otherwise what is wrong with the archive member or the loose file, and that the other source
// had nothing either ("rizoda.ra: load.png: CRC failed (corrupt data or wrong password); no
// loose file data/load.png either").
const std::string& lastFailure();
// The caller's own text for a file that is really absent, else lastFailure().
std::string failureText(const std::string& whenAbsent);

}  // namespace PackFS
