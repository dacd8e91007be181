#pragma once

#include "sync/SyncTracks.h"

// Reads the sync file again, as at start-up and on each tracker request. A file that cannot be
// used is not fatal (the show plays on), but it is said: one line on standard error naming
// the file and what is wrong, e.g.
//   velmora: sync file data/OYHYHRBWDELMQZCGV_KFW_CSLI: not found; every track reads 0
bool reloadSyncTracks(SyncTracks& tracks);
