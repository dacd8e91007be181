/*
 * Checks member-name matching: ASCII letters match regardless of case, backslash, slash and
 * underscore count as the same separator, and every other byte, the length and trailing spaces
 * must agree exactly.
 */
#include <gtest/gtest.h>

#include "rar/NameMatch.h"

namespace {

TEST(MemberNameMatches, CaseAndSeparatorRules) {
    struct Case {
        const char* stored;
        const char* wanted;
        bool match;
    };
    // '@' and '`' differ by 0x20, just as upper and lower case letters do, but they are not
    // letters, so they must not match.
    const Case cases[] = {
        {"load.png", "LOAD.PNG", true},   {"LOAD.PNG", "load.png", true},     {"a\\b.png", "a_b.png", true},
        {"a/b.png", "a\\b.png", true},    {"a_b.png", "a/b.png", true},        {"a\\b.png", "b.png", false},
        {"load.png", "load.pn", false},   {"load.png", "load.png ", false},    {"", "", true},
        {"load.png", "lOad.PNG", true},   {"l0ad.png", "load.png", false},     {"a.b", "a_b", false},
        // Only ASCII letters fold: bytes above 0x7F must be equal.
        {"\xC4.txt", "\xE4.txt", false},  {"\xC4.txt", "\xC4.TXT", true},      {"@", "`", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rar::memberNameMatches(c.stored, c.wanted), c.match) << c.stored << " vs " << c.wanted;
}

}  // namespace
