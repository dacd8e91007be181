#pragma once

#include <string>

// `velmora-tracker edit TEXT FILE`: the full-screen editor over the sync text at textPath.
// Every change is written to the text at once and rebuilt into the sync file at filePath,
// and a running show is asked to reload it. Returns the program's exit code.
int runEditor(const std::string& textPath, const std::string& filePath);
