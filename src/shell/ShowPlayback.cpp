/*
 * Puts the tracker's and the viewer's controls over one music player and one set of sync tracks.
 * The paused_ flag is the single pause state they share. Every jump goes through jumpToBytes,
 * which reloads the sync tracks before it seeks the music.
 */
#include "shell/ShowPlayback.h"

#include "audio/MusicPlayer.h"
#include "shell/SyncReload.h"
#include "sync/SyncTracks.h"
#include "vocab/ShowTiming.h"

void ShowPlayback::pause() {
    paused_ = true;
    music_.pause();
}

void ShowPlayback::resume() {
    paused_ = false;
    music_.resume();
}

void ShowPlayback::playFrom(std::uint32_t row) {
    // Seeks first, then resumes, so playback starts at the new position.
    jumpToBytes(trackerRowToBytePosition(row));
    resume();
}

void ShowPlayback::jumpTo(std::uint32_t row) {
    jumpToBytes(trackerRowToBytePosition(row));
    // Pauses after seeking, so the show stays still at the target row.
    pause();
}

void ShowPlayback::reload() { reloadSyncTracks(tracks_); }

TrackerStatus ShowPlayback::status() const { return TrackerStatus{true, paused_, tracks_.rowIndex()}; }

void ShowPlayback::jumpToBytes(std::uint64_t bytes) {
    // The reload comes before the seek, so keys at the target are re-armed before the clock moves
    // there.
    reloadSyncTracks(tracks_);
    music_.seek(bytes);
}

void ShowPlayback::jumpToRow(double row) { jumpToBytes(timing::positionToStreamBytes(row)); }

// Reads the music's current time, so repeated presses within one frame build on each other.
double ShowPlayback::rowNow() const { return timing::secondsToRow(music_.time()); }
