#pragma once

#include "platform/sound/bass.h"

class GraphicsDevice;

// The show's playback controls, shared by the tracker's requests (the window procedure) and
// the viewer's keys, so both keep the one `paused` state of the GraphicsDevice. Each does
// nothing before the music and the sync tracks exist.
void pauseShow(GraphicsDevice& show);
void resumeShow(GraphicsDevice& show);

// Reads the sync file again (which also re-arms every key, so keys at the target fire) and
// moves the show clock to the byte position: the stream inside the music, the timer past it.
void jumpToBytes(GraphicsDevice& show, QWORD bytes);
// The same for a row (0 or more) of music time; a whole row shows as itself on the next frame.
void jumpToRow(GraphicsDevice& show, double row);
