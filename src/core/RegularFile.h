#pragma once

#include <cstdint>
#include <string>

// Opens a file for reading only when it is a regular file. The open itself never waits: a FIFO
// or device of that name would otherwise block open() until a writer appears (forever, for a
// file that is only named like the data), so the file is opened non-blocking, checked with
// fstat, and only then switched to ordinary blocking reads.
// Returns the descriptor (close-on-exec) and its size, or -1 with why set to
// "cannot open PATH: REASON" or "PATH is not a regular file".
int openRegularFile(const std::string& path, std::uint64_t* size, std::string* why);
