// velmora-showgen: writes the complete default show from code.
//
//   velmora-showgen --fonts DIR --choreography FILE OUTDIR
//
// OUTDIR/assets/ receives every file the show reads through its packed file system (images,
// music, meshes, materials, the scene) and OUTDIR/assets.list names them, one per line;
// OUTDIR/choreography.sync is the choreography in the sync tool's text form, for
// `velmora-sync build`. The same inputs give the same bytes on every run, modification times
// included, so the packed archive is the same too.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Choreography.h"
#include "Music.h"
#include "Pictures.h"
#include "ShowSet.h"

namespace {

constexpr const char* musicFileName = "pelko_-_electric_sensations.ogg";

int usage() {
    std::fprintf(stderr, "usage: velmora-showgen --fonts DIR --choreography FILE OUTDIR\n");
    return 2;
}

void step(const char* what, const std::chrono::steady_clock::time_point& start) {
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("showgen: %-28s %6.2f s\n", what, s);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::string fontDir, choreoFile, outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--fonts" && i + 1 < argc) fontDir = argv[++i];
        else if (a == "--choreography" && i + 1 < argc) choreoFile = argv[++i];
        else if (!a.empty() && a[0] != '-' && outDir.empty()) outDir = a;
        else return usage();
    }
    if (fontDir.empty() || choreoFile.empty() || outDir.empty()) return usage();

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
