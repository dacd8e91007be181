#pragma once

#include <string_view>

namespace rar {

// Member lookup: ASCII letters match regardless of case, and '/', '\' and '_' are all the
// same character. Other bytes (OEM or UTF-8 text) must be equal.
bool memberNameMatches(std::string_view stored, std::string_view wanted);

}  // namespace rar
