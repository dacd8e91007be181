/*
 * Command-line entry of the player. It parses the options and answers help, version or usage
 * errors with their exit codes. It then finds the show folder and enters it, and either runs the
 * check or plays the show. Folder search and the chdir must come before either step, because the
 * show's file names are relative to its folder.
 */
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/win/WinApi.h"
#include "shell/PlayerOptions.h"
#include "shell/Show.h"
#include "shell/ShowCheck.h"
#include "vocab/InstalledShow.h"

namespace {

std::string currentFolder() {
    char buffer[PATH_MAX];
    // If getcwd fails, "." stands in for the current folder.
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string(".");
}

std::string absolute(const std::string& path) {
    char buffer[PATH_MAX];
    // If realpath fails, the path is returned as given.
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

}  // namespace

int main(int argc, char** argv) {
    // Skips argv[0], the program name, but only when argc is above 0.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    const auto options = parsePlayerOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(playerUsage().c_str(), stdout);
        return kExitOk;
    }
    if (options->version) {
        std::printf("velmora %s\n", VELMORA_VERSION);
        return kExitOk;
    }

    // The show's file names are relative to its folder.
    const ShowFolderSearch search = findShowFolder(options->showDir, currentFolder(), installedShowFolder());
    if (!search.found) {
        std::fprintf(stderr, "velmora: %s\n", search.error.c_str());
        return kExitFailure;
    }
    // Made absolute so the check and the error messages print the full folder.
    const std::string folder = absolute(*search.found);
    if (chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "velmora: cannot enter the show folder %s\n", folder.c_str());
        return kExitFailure;
    }

    try {
        // The check's 0 or 1 becomes the process exit code directly; the show is not run.
        if (options->check) return checkShow(options->settings, folder, stdout);
        const int result = runShow({}, options->settings);
        // The hint appears only after a failed run with sound on and a failed sound output.
        if (result != kExitOk && options->settings.sound && MusicPlayer::soundOutputFailed)
            std::fprintf(stderr, "velmora: no sound output could be opened; --no-sound plays the show without sound\n");
        return result;
    } catch (const std::exception& failure) {
        // Not one of the show's own texts (out of memory, a library fault): reported the same way.
        MessageBoxA(nullptr, (std::string("Unexpected failure: ") + failure.what()).c_str(), nullptr, MB_OK);
        return kExitFailure;
    }
}
