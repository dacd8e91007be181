#pragma once

#include "vocab/AssetNames.h"

// The show's data archive and its password. The password is a setting: the build sets its
// default, and VELMORA_ARCHIVE_PASSWORD in the environment overrides it. It is never printed.
namespace ArchiveSettings {

inline constexpr const char* archiveName = assetnames::archive;

const char* password();

}  // namespace ArchiveSettings
