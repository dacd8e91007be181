/*
 * Thin wrappers that run each playback action only when both the music and the tracks exist, so
 * early requests are dropped.
 */
#include "shell/Playback.h"

#include "audio/MusicPlayer.h"
#include "shell/GraphicsDevice.h"
#include "shell/SyncReload.h"
#include "sync/SyncTracks.h"
#include "vocab/ShowTiming.h"

namespace {

bool ready(const GraphicsDevice& show) { return show.music != nullptr && show.tracks != nullptr; }

}  // namespace

void pauseShow(GraphicsDevice& show) {
    if (!ready(show)) return;
    show.paused = true;
    show.music->pause();
}

void resumeShow(GraphicsDevice& show) {
    if (!ready(show)) return;
    show.paused = false;
    show.music->resume();
}

void jumpToBytes(GraphicsDevice& show, QWORD bytes) {
    if (!ready(show)) return;
    // The tracks are reloaded before the music seeks, so keys at the new position are armed.
    reloadSyncTracks(*show.tracks);
    show.music->seek(bytes);
}

void jumpToRow(GraphicsDevice& show, double row) {
    jumpToBytes(show, timing::positionToStreamBytes(row));
}
