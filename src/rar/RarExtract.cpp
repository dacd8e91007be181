#include "rar/RarExtract.h"

// Placeholder until the RAR 1.5-2.x reader lands: every lookup fails, so the packed file
// system serves loose files only.
namespace rar {

bool extractMember(const char*, const char*, const char*, unsigned char** data, std::uint32_t* size) {
    *data = nullptr;
    *size = 0;
    return false;
}

}  // namespace rar
