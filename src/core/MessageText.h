#pragma once

#include <string>
#include <string_view>

// A name from outside data as it appears in a message: names longer than a line are cut, so
// a file naming a megabyte-long texture cannot make a megabyte-long message.
inline std::string nameForMessage(std::string_view name) {
    constexpr std::size_t keep = 120;
    if (name.size() <= keep + 40) return std::string(name);
    return std::string(name.substr(0, keep)) + "... (" + std::to_string(name.size()) + " bytes)";
}
