#pragma once

#include <cstdint>
#include <string>

namespace rar {

class ByteSource;

// Which of a member's names a lookup compares: the stored (OEM) name only, as the show does,
// or also the name in RAR's Unicode form as UTF-8 (for people naming members).
enum class NameForms { stored, storedOrUnicode };

// Extracts the first member of `archivePath` whose name matches `name` (ASCII case ignored;
// '/', '\\' and '_' count as one character), decrypting with `password`, into a new heap
// buffer released with free. On failure *data is null, *size is 0 and false is returned; `why`
// (when given) is then empty when the archive is absent or simply holds no such member, and
// otherwise says what is wrong ("rizoda.ra: load.png: CRC failed (corrupt data or wrong
// password)", "rizoda.ra: archive truncated", "rizoda.ra is not a regular file" ...).
bool extractMember(const char* archivePath, const char* name, const char* password, unsigned char** data,
                   std::uint32_t* size, NameForms forms = NameForms::stored, std::string* why = nullptr);

// The same lookup over archive bytes from any source (memory, for tests and fuzzing); reasons
// carry no archive name.
bool extractMember(const ByteSource& source, const char* name, const char* password, unsigned char** data,
                   std::uint32_t* size, NameForms forms = NameForms::stored, std::string* why = nullptr);

}  // namespace rar
