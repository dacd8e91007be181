#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

// The music-stream subset of the audio library the show was written against, in our own
// declarations: one output device, streams decoded from Ogg Vorbis files held in the caller's
// memory, and byte positions of the decoded form (44100 Hz, 16-bit, stereo: 176400 bytes per
// second). A failed call returns 0 (or (QWORD)-1 for a position or length) and leaves its code for
// BASS_ErrorGetCode; a successful one sets BASS_OK.
// Left out: streams from files on disk (mem must be non-zero), formats other than Ogg Vorbis,
// samples and music modules, channel attributes (volume, pan, frequency), effects, 3D sound,
// sync callbacks, recording, and output formats other than 44100 Hz 16-bit stereo (the freq
// and flags given to BASS_Init and BASS_StreamCreateFile are not used).

// BOOL, DWORD and HWND are the windows stand-in's.
using QWORD = std::uint64_t;
using HSTREAM = DWORD;

constexpr DWORD BASS_DEVICE_LATENCY = 256;
constexpr DWORD BASS_STREAM_PRESCAN = 0x20000;

// Error codes. The first group is what the show reports on; the second is ours.
constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_MEM = 1;
constexpr int BASS_ERROR_FORMAT = 6;
constexpr int BASS_ERROR_INIT = 8;
constexpr int BASS_ERROR_ILLPARAM = 20;
constexpr int BASS_ERROR_NO3D = 21;
constexpr int BASS_ERROR_NOTAVAIL = 37;
constexpr int BASS_ERROR_FILEFORM = 41;
constexpr int BASS_ERROR_SPEAKER = 42;

constexpr int BASS_ERROR_FILEOPEN = 2;  // only streams from memory are offered
constexpr int BASS_ERROR_HANDLE = 5;    // not a live stream handle
constexpr int BASS_ERROR_POSITION = 7;  // seek past the end of the stream
constexpr int BASS_ERROR_ALREADY = 14;  // BASS_Init called twice
constexpr int BASS_ERROR_DEVICE = 23;   // no such device, or it cannot be opened
constexpr int BASS_ERROR_UNKNOWN = -1;

// Device 1 (or -1) is the first real output, opened at 44100 Hz 16-bit stereo whatever freq
// asks; device 0 is "no sound", on which playing streams cannot be made. The window and the
// class identifier are accepted and not used.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid);
// Frees every stream and closes the output.
BOOL BASS_Free();
// Resumes / pauses the output: while paused nothing is consumed and positions stand still.
BOOL BASS_Start();
BOOL BASS_Pause();

// A stream over length bytes at file + offset (mem must be non-zero). The memory is read, never
// written, until BASS_StreamFree returns. The length in bytes is exact from creation on;
// decoding runs on a thread of the stream's own.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
// Starts the stream on the output; flush drops what was decoded ahead and decodes afresh
// from the current position.
BOOL BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD flags);
BOOL BASS_StreamFree(HSTREAM handle);
QWORD BASS_StreamGetLength(HSTREAM handle);

// The byte position the output has consumed up to; after a seek, the position sought.
QWORD BASS_ChannelGetPosition(DWORD handle);
// Moves to a byte position from 0 to the length. The sound resumes from the sample frame
// that holds the byte.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos);

// The code of the calling thread's last call.
int BASS_ErrorGetCode();
