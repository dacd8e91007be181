#pragma once

#include <cstdint>

namespace rar {

class ByteSource;

// Which of a member's names a lookup compares: the stored (OEM) name only, as the show does,
// or also the name in RAR's Unicode form as UTF-8 (for people naming members).
enum class NameForms { stored, storedOrUnicode };

// Extracts the first member of `archivePath` whose name matches `name` (ASCII case ignored;
// '/', '\\' and '_' count as one character), decrypting with `password`, into a new heap
// buffer released with free. On failure *data is null, *size is 0 and false is returned.
bool extractMember(const char* archivePath, const char* name, const char* password, unsigned char** data,
                   std::uint32_t* size, NameForms forms = NameForms::stored);

// The same lookup over archive bytes from any source (memory, for tests and fuzzing).
bool extractMember(const ByteSource& source, const char* name, const char* password, unsigned char** data,
                   std::uint32_t* size, NameForms forms = NameForms::stored);

}  // namespace rar
