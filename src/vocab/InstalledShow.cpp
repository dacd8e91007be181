/*
 * Finds the default show folder: the build's relative path from the running program's folder, used
 * when it holds the archive or a data folder, else the configured install folder.
 */
#include "vocab/InstalledShow.h"

#include <filesystem>
#include <system_error>

#include "vocab/AssetNames.h"

std::string installedShowFolder() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path beside = (program.parent_path() / VELMORA_SHOW_DIR_FROM_BINDIR).lexically_normal();
        if (fs::exists(beside / assetnames::archive, error) || fs::is_directory(beside / "data", error)) return beside.string();
    }
    return VELMORA_INSTALLED_SHOW_DIR;
}
