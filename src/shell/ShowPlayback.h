#pragma once

#include <cstdint>

#include "shell/TrackerControl.h"

class MusicPlayer;
class SyncTracks;

// The show's playback controls over its music and sync tracks, shared by the tracker's
// requests (as the TrackerControl the window procedure forwards to) and the viewer's keys, so
// both keep the one pause state.
class ShowPlayback final : public TrackerControl {
public:
    ShowPlayback(MusicPlayer& music, SyncTracks& tracks) : music_(music), tracks_(tracks) {}

    bool paused() const override { return paused_; }
    void pause() override;
    void resume();
    void playFrom(std::uint32_t row) override;
    void jumpTo(std::uint32_t row) override;
    void reload() override;
    TrackerStatus status() const override;

    // Reads the sync file again (which also re-arms every key, so keys at the target fire) and
    // moves the show clock to the byte position: the stream inside the music, the timer past it.
    void jumpToBytes(std::uint64_t bytes);
    // The same for a row (0 or more) of music time; a whole row shows as itself on the next frame.
    void jumpToRow(double row);
    // The music time now in rows (not the frame's row: keys pressed within one frame add up).
    double rowNow() const;

private:
    MusicPlayer& music_;
    SyncTracks& tracks_;
    bool paused_ = false;
};
