#pragma once

#include <memory>

#include "assets/PackFS.h"

// An opened asset that is closed on every path out of a loader.
struct MemFileCloser {
    void operator()(MemFile* file) const { PackFS::close(file); }
};
using MemFileHandle = std::unique_ptr<MemFile, MemFileCloser>;
