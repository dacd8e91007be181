/*
 * Runs the show's pre-flight checks and writes one line per check to out: the graphics device, the
 * sound output, the show folder, the archive, the music and the sync file. Each check helper
 * prints its own line and returns whether it passed. checkShow combines the results so a failed
 * check does not stop the later ones, then prints the verdict and turns it into an exit code. The
 * graphics check makes and tears down its own window class, window and device. The sound check
 * opens and frees the sound library, so each check leaves nothing open behind it.
 */
#include "shell/ShowCheck.h"

#include <sys/stat.h>

#include "assets/ArchiveSettings.h"
#include "assets/PackFS.h"
#include "platform/gfx/BackBuffer.h"
#include "platform/gfx/d3d9.h"
#include "platform/sound/OutputMeter.h"
#include "platform/sound/bass.h"
#include "platform/win/WinApi.h"
#include "rar/ByteSource.h"
#include "rar/MemberExtractor.h"
#include "rar/RarArchive.h"
#include "shell/Show.h"
#include "sync/SyncTracks.h"

namespace {

// Registered and unregistered within each checkGraphics call, so the name is only in use while the
// check runs.
constexpr const char* checkClass = "velmora-check";

// A hidden window and a device on it, on the video driver the show would use.
bool checkGraphics(std::FILE* out) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = checkClass;
    RegisterClassA(&windowClass);
    bool ok = false;
    // problem is set before each step, so on failure it names the last step that was tried.
    std::string problem = "CreateWindowEx failed";
    HWND window = CreateWindowExA(0, checkClass, Show::title, WS_POPUP, 0, 0, 64, 48, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window != nullptr) {
        problem = "Direct3DCreate9() failed";
        if (IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION)) {
            problem = "CreateDevice() failed";
            D3DPRESENT_PARAMETERS parameters{};
            // The back buffer uses the show's own size, not the settings' size, so the device is
            // tested at the size the show renders by default.
            parameters.BackBufferWidth = Show::width;
            parameters.BackBufferHeight = Show::height;
            parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
            parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
            parameters.Windowed = TRUE;
            parameters.EnableAutoDepthStencil = TRUE;
            parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
            IDirect3DDevice9* device = nullptr;
            if (SUCCEEDED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device))) {
                std::string renderer, version;
                describeRenderer(device, renderer, version);
                std::fprintf(out, "OpenGL renderer: %s\nOpenGL version: %s\n", renderer.c_str(), version.c_str());
                ok = true;
                device->Release();
            }
            direct3d->Release();
        }
        // The window is destroyed before its class is unregistered, because Win32 will not
        // unregister a class that still has windows.
        DestroyWindow(window);
    }
    // Runs on every path, including when CreateWindowExA failed, so a later check or the show can
    // register the class again.
    UnregisterClassA(checkClass, windowClass.hInstance);
    if (!ok) std::fprintf(out, "OpenGL: none (%s)\n", problem.c_str());
    return ok;
}

bool checkSound(const ShowSettings& settings, std::FILE* out) {
    if (!settings.sound) {
        // No sound was asked for, so there is nothing to open and the check passes.
        std::fprintf(out, "sound output: none (--no-sound: the timer is the clock)\n");
        return true;
    }
    // In BASS, device 1 is the first real output device; 44100 Hz is the rate asked for, and
    // BASS_DEVICE_LATENCY makes BASS measure the output latency.
    if (!BASS_Init(1, 44100, BASS_DEVICE_LATENCY, nullptr, nullptr)) {
        std::fprintf(out, "sound output: none (could not init bass; --no-sound plays without sound)\n");
        return false;
    }
    std::fprintf(out, "sound output: %s\n", soundOutputName());
    // Freed straight after naming the output, so the check keeps no sound device open.
    BASS_Free();
    return true;
}

bool isFile(const char* path) {
    struct stat info{};
    // stat follows symbolic links, so a link to a regular file counts; a directory or a missing
    // path gives false.
    return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool checkArchive(std::FILE* out) {
    const char* name = ArchiveSettings::archiveName;
    if (!isFile(name)) {
        // A missing archive is not a failure, because the show then reads loose files.
        std::fprintf(out, "archive: no %s (the loose files under data/ are read)\n", name);
        return true;
    }
    try {
        const rar::FileSource source(name);
        const rar::ArchiveListing listing = rar::scanArchive(source);
        rar::MemberExtractor extractor(source, listing, ArchiveSettings::password());
        unsigned members = 0, failed = 0;
        std::string firstFailure;
        for (std::size_t i = 0; i < listing.members.size(); ++i) {
            // Directories are neither counted nor tested.
            if (listing.members[i].isDirectory()) continue;
            ++members;
            try {
                extractor.test(i);
            } catch (const std::string& why) {
                // failed++ == 0 is true only for the first failure, so every failure is counted
                // but only the first reason is kept.
                if (failed++ == 0) firstFailure = why;
            }
        }
        // Archive damage counts as one more failure, and it is the reason shown only when no
        // member failed. Example: 3 bad members plus damage give failed = 4, and the first
        // member's reason is shown.
        if (!listing.damage.empty() && failed++ == 0) firstFailure = listing.damage;
        if (failed == 0) {
            std::fprintf(out, "archive: %s opens with the password setting: %u members, every CRC right\n", name,
                         members);
            return true;
        }
        std::fprintf(out, "archive: %s: %u members, %u fail with the password setting (first: %s)\n", name,
                     members, failed, firstFailure.c_str());
    } catch (const std::string& why) {
        // Reached when opening the file, scanning it or setting up the extractor throws a string;
        // individual member failures are caught inside the loop instead.
        std::fprintf(out, "archive: %s does not open: %s\n", name, why.c_str());
    }
    return false;
}

bool checkSync(std::FILE* out) {
    const std::string path = std::string(SyncTracks::directory) + SyncTracks::fileName;
    SyncTracks tracks;
    std::string why;
    if (!tracks.loadPath(path, &why)) {
        // loadPath may fail without giving a reason, so an empty why gets a general text.
        std::fprintf(out, "sync file: %s refused: %s\n", path.c_str(), why.empty() ? "cannot be read" : why.c_str());
        return false;
    }
    std::fprintf(out, "sync file: %s: %d tracks, %u rows\n", path.c_str(), tracks.trackCount(), tracks.rowCount());
    return true;
}

bool checkMusic(std::FILE* out) {
    MemFile* music = PackFS::open(Show::musicFile);
    if (music == nullptr) {
        std::fprintf(out, "music: %s not found\n", Show::musicFile);
        return false;
    }
    std::fprintf(out, "music: %s, %u bytes\n", Show::musicFile, static_cast<unsigned>(music->size));
    // The music is opened only to learn its size, and is closed again right away.
    PackFS::close(music);
    return true;
}

}  // namespace

// Each line calls its check before reading ok, so every check runs and prints even after an
// earlier one failed. The line order is the output order: graphics, sound, folder, archive, music,
// sync.
int checkShow(const ShowSettings& settings, const std::string& showFolder, std::FILE* out) {
    bool ok = checkGraphics(out);
    ok = checkSound(settings, out) && ok;
    std::fprintf(out, "show folder: %s\n", showFolder.c_str());
    ok = checkArchive(out) && ok;
    ok = checkMusic(out) && ok;
    ok = checkSync(out) && ok;
    std::fprintf(out, ok ? "the show can play\n" : "the show cannot play\n");
    // Exit code 0 when every check passed, 1 otherwise.
    return ok ? 0 : 1;
}
