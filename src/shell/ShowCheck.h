#pragma once

#include <cstdio>
#include <string>

#include "shell/ShowSettings.h"

// velmora --check: reports, one line each, the OpenGL renderer and version, the sound output,
// the show folder, whether the archive opens with the password setting (members and their
// CRCs), and the sync file's tracks and rows or why it is refused. Runs in the show folder.
// Returns 0 when the show can play with these settings, 1 otherwise.
int checkShow(const ShowSettings& settings, const std::string& showFolder, std::FILE* out);
