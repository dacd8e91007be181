/*
 * Compares member names byte by byte after folding each byte: ASCII capitals become lower case,
 * and '\' and '_' become '/'. Lengths must already agree.
 */
#include "rar/NameMatch.h"

namespace rar {
namespace {

unsigned char fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'A' && u <= 'Z') return static_cast<unsigned char>(u - 'A' + 'a');
    if (u == '\\' || u == '_') return '/';
    return u;
}

}  // namespace

bool memberNameMatches(std::string_view stored, std::string_view wanted) {
    if (stored.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (fold(stored[i]) != fold(wanted[i])) return false;
    return true;
}

}  // namespace rar
