#pragma once

#include <cstdint>
#include <string>

#include "assets/PackFS.h"
#include "platform/sound/bass.h"
#include "platform/win/WinTypes.h"

// The show's music and its clock. The whole file is read through the packed file system and
// played as a stream from memory; music time is the stream position in seconds (176400 bytes
// per second) until the stream has played out, and wall-clock time from there on, so the show
// keeps running after the music ends. Without sound (`Output::none`) nothing is played: the
// file is still read and checked, and the millisecond timer stands in for the stream position,
// so pausing, seeking and the end of the music behave the same.
class MusicPlayer {
public:
    enum class Output { sound, none };

    // Initialises the audio output; throws "could not init bass". Output::none opens nothing.
    explicit MusicPlayer(HWND window, Output output = Output::sound);
    virtual ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Reads `name` and makes its stream; throws "Failed to load " + name + "\n" + reason.
    void load(const std::string& name, double startSeconds);
    // Starts the stream (at startSeconds); throws "no music file loaded" without a stream.
    void play();
    // Music time in seconds.
    virtual double time();

    // The controls the tracker and the show's keys share. seek moves the clock to a stream
    // position: inside the music the stream plays from there (the clock is the stream again,
    // even after the music has ended once); at or past its end the stream stands at its end and
    // the clock goes on with the timer from that position, so the whole show, not just the
    // music, can be reached. pause and resume stop and restart the output, and with it the
    // clock on either side of the end.
    void seek(std::uint64_t bytes);
    void pause();
    void resume();
    // The stream position and length in bytes (0 without a stream).
    QWORD position();
    QWORD length();

    const Output output;

    HSTREAM stream = 0;        // 0 while no file is loaded
    MemFile* file = nullptr;   // the bytes the stream reads; freed only after the stream
    double startSeconds = 0.0;

    // The clock state of the whole program, shared by every player: once the position has
    // been seen at the end of the stream, time runs on from endTick (milliseconds of
    // timeGetTime) as endSeconds plus the time since; only a seek back into the music returns
    // the clock to the stream. While paused the timer clock stands at endSeconds.
    static bool streamEnded;
    static std::uint32_t endTick;
    static double endSeconds;
    static bool clockPaused;
    // Set when a player could not open the sound output ("could not init bass").
    static bool soundOutputFailed;

private:
    // Moves the stream (or the timer standing in for it) to a byte position within the music.
    void setPosition(QWORD bytes);

    // Output::none: the position in bytes at `silentTick` (timeGetTime), advancing while running.
    QWORD silentLength = 0;
    QWORD silentPosition = 0;
    std::uint32_t silentTick = 0;
    bool silentRunning = false;
};

// The text the player reports for an error code of the sound library.
std::string bassErrorText(int code);
