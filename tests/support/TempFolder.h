#pragma once

// A fresh folder of one test's own under the system's temporary folder, removed with all it
// holds when the object goes; and the working folder switched for a scope.
#include <filesystem>
#include <string>

namespace velmora_test {

class TempFolder {
public:
    // Named "velmora-<tag>-XXXXXX", so a folder left behind by a crash says which suite made it.
    explicit TempFolder(const std::string& tag = "test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Makes `folder` the working folder until it goes out of scope, then returns to the one before.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace velmora_test
