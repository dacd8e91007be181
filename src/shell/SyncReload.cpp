#include "shell/SyncReload.h"

#include <cstdio>
#include <string>

bool reloadSyncTracks(SyncTracks& tracks) {
    std::string why;
    if (tracks.reload(&why)) return true;
    // A failed read changes nothing: tracks read before stay, and without any every track reads 0.
    const char* outcome = tracks.trackCount() == 0 ? "every track reads 0" : "the show keeps the tracks it had";
    std::fflush(stdout);
    std::fprintf(stderr, "velmora: sync file %s; %s\n", why.c_str(), outcome);
    std::fflush(stderr);
    return false;
}
