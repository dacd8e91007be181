// velmora-showgen: writes the complete default show from code.
//
//   velmora-showgen --fonts DIR --choreography FILE OUTDIR
//   velmora-showgen --icon SIZE FILE      only the program's icon, SIZE pixels a side
//
// OUTDIR/assets/ receives every file the show reads through its packed file system (images,
// music, meshes, materials, the scene) and OUTDIR/assets.list names them, one per line;
// OUTDIR/choreography.sync is the choreography in the sync tool's text form, for
// `velmora-sync build`. The same inputs give the same bytes on every run, modification times
// included, so the packed archive is the same too.
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Choreography.h"
#include "CommandLine.h"
#include "Icon.h"
#include "Music.h"
#include "Pictures.h"
#include "ShowSet.h"
#include "vocab/AssetNames.h"

namespace {

constexpr const char* musicFileName = assetnames::music;

const char* const help =
    "Usage: velmora-showgen --fonts DIR --choreography FILE OUTDIR\n"
    "  or:  velmora-showgen --icon SIZE FILE\n"
    "\n"
    "Writes the complete default show from code: OUTDIR/assets/ (every file the show reads\n"
    "through its packed file system), OUTDIR/assets.list and OUTDIR/choreography.sync. The\n"
    "same inputs give the same bytes on every run.\n"
    "\n"
    "Options:\n"
    "  --fonts DIR           the folder of the DejaVu fonts\n"
    "  --choreography FILE   the choreography text\n"
    "  --icon SIZE           write only the program's icon, SIZE pixels a side, as the PNG FILE\n"
    "  -h, --help            show this help and exit\n"
    "  --version             show the version and exit\n";

void step(const char* what, const std::chrono::steady_clock::time_point& start) {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("showgen: %-28s %6.2f s\n", what, s);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    cli::CommandLine line("velmora-showgen", help, {{"--fonts", 1}, {"--choreography", 1}, {"--icon", 1}});
    if (const auto status = line.parse(argc, argv)) return *status;
    if (line.arguments().size() != 1) return line.usageError(line.arguments().empty() ? "no output given" : "more than one output given");
    if (const auto icon = line.value("--icon")) {
        const int size = std::atoi(icon->c_str());
        if (size < 16 || size > 1024 || std::to_string(size) != *icon) return line.usageError("--icon wants a size from 16 to 1024");
        try {
            writeIcon(line.arguments()[0], size);
        } catch (const std::string& message) {
            return line.failure(message);
        }
        return 0;
    }
    const std::string fontDir = line.value("--fonts").value_or(""), choreoFile = line.value("--choreography").value_or("");
    const std::string& outDir = line.arguments()[0];
    if (fontDir.empty() || choreoFile.empty()) return line.usageError("--fonts and --choreography are needed");

    try {
        namespace fs = std::filesystem;
        const auto start = std::chrono::steady_clock::now();
        // The choreography is checked first: a typo there should not wait for the music.
        const Choreography choreo = readChoreography(choreoFile);
        const fs::path assets = fs::path(outDir) / "assets";
        fs::remove_all(assets);
        fs::create_directories(assets);

        const FontSet fonts{fontDir + "/DejaVuSans-Bold.ttf", fontDir + "/DejaVuSans.ttf", fontDir + "/DejaVuSansCondensed-Bold.ttf"};
        std::vector<std::string> names;
        auto append = [&names](const std::vector<std::string>& more) { names.insert(names.end(), more.begin(), more.end()); };
        append(writeScreenImages(assets.string(), fonts));
        step("screen images", start);
        append(writeSpeech(assets.string(), fonts));
        step("speech scenes", start);
        append(writeSetTextures(assets.string()));
        append(writeShowSet(assets.string()));
        step("3d set", start);
        writeOggVorbis((assets / musicFileName).string(), synthesiseMusic());
        names.push_back(musicFileName);
        step("music", start);

        // The archive stores modification times: give every asset the same one on each run.
        const auto fixedTime = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::sys_days{std::chrono::year{2026} / 1 / 1}});
        for (const std::string& n : names) fs::last_write_time(assets / n, fixedTime);

        std::ofstream syncOut(fs::path(outDir) / "choreography.sync", std::ios::binary);
        syncOut << syncText(choreo);
        std::ofstream list(fs::path(outDir) / "assets.list", std::ios::binary);
        for (const std::string& n : names) list << n << '\n';
        if (!syncOut || !list) throw std::string("cannot write into " + outDir);
        step("choreography", start);
        std::printf("showgen: %zu assets and the choreography written to %s\n", names.size(), outDir.c_str());
        return 0;
    } catch (const std::string& message) {
        std::fprintf(stderr, "velmora-showgen: %s\n", message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora-showgen: %s\n", e.what());
        return 1;
    }
}
