/*
 * Gives the archive password, from the environment when set there and from the build otherwise.
 */
#include "assets/ArchiveSettings.h"

#include <cstdlib>

#ifndef VELMORA_DEFAULT_ARCHIVE_PASSWORD
#error "the build must define VELMORA_DEFAULT_ARCHIVE_PASSWORD"
#endif

namespace ArchiveSettings {

const char* password() {
    const char* fromEnvironment = std::getenv("VELMORA_ARCHIVE_PASSWORD");
    // An empty value counts as unset, so the default applies.
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') return fromEnvironment;
    return VELMORA_DEFAULT_ARCHIVE_PASSWORD;
}

}  // namespace ArchiveSettings
