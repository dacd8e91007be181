/*
 * Converts a SyncFile to line-based text and back. format writes the header lines and then each
 * track's keys, and adds "flags" runs only for rows whose interpolation byte differs from what
 * impliedFlags derives from the keys. parse hands the text to Parser, which reads one line at a
 * time into TrackText records and builds the SyncFile only in finish(), where it rebuilds the
 * flags with the same impliedFlags and then lays the runs over them. Because both directions share
 * impliedFlags, a track whose bytes follow from its keys needs no flags lines. Input errors are
 * thrown as "source:line: reason" strings.
 */
#include "sync/SyncText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "vocab/Position.h"
#include "vocab/ShowTiming.h"
#include "vocab/Tracks.h"

namespace {

constexpr std::uint32_t rowsPerBeat = timing::rowsPerBeat;
// A track line without "nokey" gets this as its no-key marker, so such a track cannot hold a key
// of INT32_MIN.
constexpr std::int32_t defaultNoKey = INT32_MIN;
// Long byte lists are split into lines of at most 32 bytes, so 70 bytes give lines of 32, 32 and 6
// bytes; parse appends repeated lines, so the split does not change the result.
constexpr std::size_t hexBytesPerLine = 32;

// Each byte becomes two lowercase digits, high nibble first, so 0xA5 gives "a5".
std::string hex(const std::uint8_t* data, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

// Writes no line for an empty vector, so empty skip or trailing bytes leave no trace in the text.
void hexLines(std::ostringstream& out, const char* keyword, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); i += hexBytesPerLine) {
        out << keyword << ' ' << hex(bytes.data() + i, std::min(hexBytesPerLine, bytes.size() - i)) << '\n';
    }
}

// The interpolation byte each row gets from its keys alone: 1 from a "ramp" key up to the
// next key, else 0.
std::vector<std::uint8_t> impliedFlags(const std::vector<std::uint32_t>& keyRows, const std::vector<bool>& ramps,
                                       std::uint32_t rows) {
    // keyRows must be strictly ascending, below rows and as long as ramps; the parser's key order
    // check and format's row scan both keep this.
    std::vector<std::uint8_t> flags(rows, 0);
    for (std::size_t k = 0; k < keyRows.size(); ++k) {
        // The last key ramps to the end of the table: with keys at rows 0 (ramp) and 5 and 8 rows,
        // rows 0..4 get 1, and rows 5..7 get 1 only if the key at row 5 also ramps.
        const std::uint32_t end = k + 1 < keyRows.size() ? keyRows[k + 1] : rows;
        if (ramps[k]) {
            std::fill(flags.begin() + keyRows[k], flags.begin() + end, std::uint8_t{1});
        }
    }
    return flags;
}

}  // namespace

std::string SyncText::format(const SyncFile& file) {
    std::ostringstream out;
    out << "# Sync tracks. Key lines: ROW VALUE, \"ramp\" glides to the next key, else the value steps.\n";
    out << "rows " << file.rowCount << '\n';
    out << "prefix " << hex(file.prefix.data(), file.prefix.size()) << '\n';
    out << "reserved " << file.reserved << '\n';
    hexLines(out, "skip", file.skipped);
    const std::size_t used = file.tracks.size();
    // The line is written only when some slot after the tracks is nonzero, because finish() zeroes
    // those slots when the text leaves them out.
    if (std::any_of(file.noKey.begin() + static_cast<long>(used), file.noKey.end(), [](std::int32_t v) { return v != 0; })) {
        out << "unused-nokey";
        for (std::size_t i = used; i < file.noKey.size(); ++i) {
            out << ' ' << file.noKey[i];
        }
        out << '\n';
    }
    hexLines(out, "trailing", file.trailing);

    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        const SyncFile::Track& track = file.tracks[t];
        const std::int32_t noKey = file.noKey[t];
        out << "\ntrack " << t;
        // Only indices below trackCount have a name; higher tracks are written by number alone.
        if (t < static_cast<std::size_t>(trackCount)) out << ' ' << trackNames[t];
        out << " nokey " << noKey << '\n';
        std::vector<std::uint32_t> keyRows;
        std::vector<bool> ramps;
        for (std::uint32_t r = 0; r < file.rowCount; ++r) {
            // A row is a key whenever its value differs from the track's no-key value; only a flag
            // byte of exactly 1 reads as "ramp", and any other byte is reported by the run scan
            // below.
            if (track.keys[r] != noKey) {
                keyRows.push_back(r);
                ramps.push_back(track.flags[r] == 1);
                out << "  " << r << ' ' << track.keys[r] << (track.flags[r] == 1 ? " ramp" : "") << '\n';
            }
        }
        // Rows whose byte the keys do not explain, as runs of one byte value.
        const std::vector<std::uint8_t> implied = impliedFlags(keyRows, ramps, file.rowCount);
        // Example: implied 1 1 0 0 and stored 1 3 3 0 gives the single line "flags 1 2 3"; a run
        // grows only while the byte stays the same and still differs from the implied one.
        for (std::uint32_t r = 0; r < file.rowCount;) {
            if (track.flags[r] == implied[r]) {
                ++r;
                continue;
            }
            std::uint32_t end = r;
            while (end + 1 < file.rowCount && track.flags[end + 1] == track.flags[r] &&
                   track.flags[end + 1] != implied[end + 1]) {
                ++end;
            }
            out << "  flags " << r << ' ' << end << ' ' << static_cast<int>(track.flags[r]) << '\n';
            r = end + 1;
        }
    }
    return out.str();
}

namespace {

// One key line; line is the 0-based text line, passed on to Layout.keyLines.
struct Key {
    std::uint32_t row;
    std::int32_t value;
    bool ramp;
    int line;
};

// A "flags" line: rows first..last inclusive get byte.
struct FlagRun {
    std::uint32_t first;
    std::uint32_t last;
    std::uint8_t byte;
};

// present separates tracks the text names from the gaps that resize creates when track numbers
// skip; a gap keeps line -1 and the default no-key value.
struct TrackText {
    bool present = false;
    int line = -1;
    std::int32_t noKey = defaultNoKey;
    std::vector<Key> keys;
    std::vector<FlagRun> runs;
};

class Parser {
public:
    Parser(const std::string& text, const std::string& source, SyncText::Layout* layout)
        : text_(text), source_(source), layout_(layout) {}

    // A '#' cuts the rest of the line even inside a word; lines with no words are skipped. lineNo_
    // counts from 1 for messages.
    SyncFile run() {
        std::istringstream in(text_);
        std::string line;
        while (std::getline(in, line)) {
            ++lineNo_;
            const std::size_t hash = line.find('#');
            if (hash != std::string::npos) {
                line.erase(hash);
            }
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string word; words >> word;) {
                w.push_back(word);
            }
            if (!w.empty()) {
                statement(w);
            }
        }
        return finish();
    }

private:
    // The thrown object is a std::string, which callers of parse must catch as such.
    [[noreturn]] void fail(const std::string& why) const {
        throw source_ + ":" + std::to_string(lineNo_) + ": " + why;
    }

    // Rejects an empty word, trailing characters, overflow and a leading '+'; a result that parses
    // returns only within lo..hi.
    std::int64_t integer(const std::string& word, std::int64_t lo, std::int64_t hi, const char* what) const {
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(word.c_str(), &end, 10);
        if (word.empty() || *end != '\0' || errno == ERANGE || word[0] == '+') {
            fail(std::string("bad ") + what + " '" + word + "'");
        }
        if (v < lo || v > hi) {
            fail(std::string(what) + " " + word + " out of range " + std::to_string(lo) + ".." + std::to_string(hi));
        }
        return v;
    }

    // A row: a number, or bN / bN+M (beat N, plus M rows).
    std::uint32_t row(const std::string& word) const {
        // "b4+3" is 4 * rowsPerBeat + 3 rows; a bare "b" or "b4+" fails as a bad beat or offset.
        // The "rows" check comes after the number, so a malformed number is reported first.
        std::int64_t r = 0;
        if (!word.empty() && word[0] == 'b') {
            const std::size_t plus = word.find('+');
            const std::string beat = word.substr(1, plus == std::string::npos ? std::string::npos : plus - 1);
            r = integer(beat, 0, UINT32_MAX, "beat") * rowsPerBeat;
            if (plus != std::string::npos) {
                r += integer(word.substr(plus + 1), 0, UINT32_MAX, "row offset");
            }
        } else {
            r = integer(word, 0, UINT32_MAX, "row");
        }
        if (!rows_) {
            fail("\"rows\" must come before the first row");
        }
        // Rows run 0..rows-1, so with "rows 0" every row is rejected.
        if (r >= static_cast<std::int64_t>(*rows_)) {
            fail("row " + word + " (" + std::to_string(r) + ") is past the last row " + std::to_string(*rows_ - 1));
        }
        return static_cast<std::uint32_t>(r);
    }

    // Appends to out, which is how repeated skip and trailing lines accumulate.
    void hexBytes(const std::string& word, std::vector<std::uint8_t>& out) const {
        if (word.size() % 2 != 0) {
            fail("odd number of hex digits");
        }
        auto digit = [this](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            // fail is [[noreturn]], so the lambda needs no return after it.
            fail(std::string("bad hex digit '") + c + "'");
        };
        for (std::size_t i = 0; i < word.size(); i += 2) {
            out.push_back(static_cast<std::uint8_t>(digit(word[i]) * 16 + digit(word[i + 1])));
        }
    }

    void arity(const std::vector<std::string>& w, std::size_t n, const char* usage) const {
        if (w.size() != n) {
            fail(std::string("expected \"") + usage + "\"");
        }
    }

    // The first word picks the statement; every word that is not a keyword is handed to key().
    void statement(const std::vector<std::string>& w) {
        const std::string& k = w[0];
        if (k == "rows") {
            arity(w, 2, "rows COUNT");
            if (rows_) {
                fail("\"rows\" given twice");
            }
            const std::int64_t rows = integer(w[1], 0, UINT32_MAX, "row count");
            if (rows > SyncFile::maxRows) {
                fail("too many rows: " + w[1] + " (at most " + std::to_string(SyncFile::maxRows) +
                     ", a day of music)");
            }
            rows_ = static_cast<std::uint32_t>(rows);
            // Stored 0-based for Layout, while lineNo_ counts from 1.
            rowsLine_ = lineNo_ - 1;
        } else if (k == "prefix") {
            arity(w, 2, "prefix HEX");
            std::vector<std::uint8_t> bytes;
            hexBytes(w[1], bytes);
            if (bytes.size() != SyncFile::prefixSize) {
                fail("prefix must be " + std::to_string(SyncFile::prefixSize) + " bytes, not " + std::to_string(bytes.size()));
            }
            std::copy(bytes.begin(), bytes.end(), file_.prefix.begin());
        } else if (k == "reserved") {
            arity(w, 2, "reserved NUMBER");
            file_.reserved = static_cast<std::int32_t>(integer(w[1], INT32_MIN, INT32_MAX, "reserved word"));
        } else if (k == "skip") {
            arity(w, 2, "skip HEX");
            hexBytes(w[1], file_.skipped);
            // Only the last skip line is remembered, and finish() points its multiple-of-4 error
            // there.
            skipLine_ = lineNo_;
        } else if (k == "trailing") {
            arity(w, 2, "trailing HEX");
            hexBytes(w[1], file_.trailing);
        } else if (k == "unused-nokey") {
            // A later unused-nokey line replaces the earlier one; a line without values clears the
            // list.
            unusedNoKey_.clear();
            for (std::size_t i = 1; i < w.size(); ++i) {
                unusedNoKey_.push_back(static_cast<std::int32_t>(integer(w[i], INT32_MIN, INT32_MAX, "no-key value")));
            }
            unusedLine_ = lineNo_;
        } else if (k == "mark") {
            arity(w, 3, "mark NAME POSITION");
            std::string why;
            const std::optional<Position> at = Position::parse(w[2], &why);
            if (!at) fail(why);
            for (const SyncText::Mark& m : marks_)
                if (m.name == w[1]) fail("mark " + w[1] + " given twice");
            // Only the row is kept; names must be unique across the whole text.
            marks_.push_back({w[1], static_cast<long long>(at->row), lineNo_ - 1});
        } else if (k == "track") {
            // track NUMBER [NAME] [nokey VALUE], or track NAME [nokey VALUE]
            std::size_t next = 2;
            std::size_t t = 0;
            // The name lookup runs first, so a word that names a track is taken as a name before
            // it is tried as a number.
            const std::optional<int> named = trackByName(w.size() > 1 ? w[1] : std::string());
            if (w.size() < 2) fail("expected \"track NUMBER [NAME] [nokey VALUE]\"");
            if (named) {
                t = static_cast<std::size_t>(*named);
            } else {
                t = static_cast<std::size_t>(integer(w[1], 0, SyncFile::maxTracks - 1, "track"));
                // A name after the number must be the name of that same track; "track 3 nokey 5"
                // skips this check.
                if (w.size() > 2 && w[2] != "nokey") {
                    const std::optional<int> name = trackByName(w[2]);
                    if (!name || static_cast<std::size_t>(*name) != t) {
                        fail("track " + w[1] + " is named " +
                             (t < trackNames.size() ? std::string(trackNames[t]) : std::string("nothing")) +
                             ", not " + w[2]);
                    }
                    next = 3;
                }
            }
            // Accepted shapes: nothing or "nokey VALUE" after the number or name.
            if (!(w.size() == next || (w.size() == next + 2 && w[next] == "nokey"))) {
                fail("expected \"track NUMBER [NAME] [nokey VALUE]\"");
            }
            if (!rows_) {
                fail("\"rows\" must come before the first track");
            }
            // Tracks may come in any order; missing numbers in between become empty tracks.
            if (tracks_.size() <= t) {
                tracks_.resize(t + 1);
            }
            if (tracks_[t].present) {
                fail("track " + w[1] + " given twice");
            }
            tracks_[t].present = true;
            tracks_[t].line = lineNo_ - 1;
            if (w.size() == next + 2) {
                tracks_[t].noKey = static_cast<std::int32_t>(integer(w[next + 1], INT32_MIN, INT32_MAX, "no-key value"));
            }
            // Key and flags lines go to this track until the next track line.
            current_ = t;
        } else if (k == "flags") {
            arity(w, 4, "flags FIRST LAST BYTE");
            TrackText& track = currentTrack();
            // Runs are applied in text order in finish(), so a later run overwrites an earlier one
            // where they overlap.
            const std::uint32_t first = row(w[1]);
            const std::uint32_t last = row(w[2]);
            if (last < first) {
                fail("flags: last row before first row");
            }
            track.runs.push_back({first, last, static_cast<std::uint8_t>(integer(w[3], 0, 255, "flag byte"))});
        } else {
            key(w);
        }
    }

    TrackText& currentTrack() {
        if (!current_) {
            fail("\"track NUMBER\" must come before keys");
        }
        return tracks_[*current_];
    }

    void key(const std::vector<std::string>& w) {
        // Key lines must start with a digit or 'b'; a line such as "-5 3" is reported as unknown.
        const bool known = !w[0].empty() && (std::isdigit(static_cast<unsigned char>(w[0][0])) || w[0][0] == 'b');
        if (!known) {
            fail("unknown line starting with '" + w[0] + "'");
        }
        // "step" is accepted as an explicit non-ramp key.
        if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "ramp" && w[2] != "step")) {
            fail("expected \"ROW VALUE [ramp|step]\"");
        }
        TrackText& track = currentTrack();
        const std::uint32_t r = row(w[0]);
        const auto value = static_cast<std::int32_t>(integer(w[1], INT32_MIN, INT32_MAX, "value"));
        // A key holding the no-key value would be read back as an empty row, so it is refused.
        if (value == track.noKey) {
            fail("value " + w[1] + " is this track's no-key value; give the track another \"nokey\"");
        }
        // Keys must have strictly rising rows within a track, which is what impliedFlags and
        // format rely on.
        if (!track.keys.empty() && r <= track.keys.back().row) {
            fail("row " + w[0] + " is not after the previous key's row " + std::to_string(track.keys.back().row));
        }
        track.keys.push_back({r, value, w.size() == 3 && w[2] == "ramp", lineNo_ - 1});
    }

    SyncFile finish() {
        if (!rows_) {
            fail("no \"rows\" line");
        }
        file_.rowCount = *rows_;
        // The skip bytes are counted in 4-byte words elsewhere (SyncTracks::assign stores
        // skipped.size() / 4), so a partial word is refused.
        if (file_.skipped.size() % 4 != 0) {
            lineNo_ = skipLine_;
            fail("the skip bytes must be a multiple of 4 in total");
        }
        // The unused values fill the slots directly after the last track; any slots beyond them
        // stay 0.
        if (unusedNoKey_.size() > SyncFile::noKeySlots - tracks_.size()) {
            lineNo_ = unusedLine_;
            fail("unused-nokey has " + std::to_string(unusedNoKey_.size()) + " values; only " +
                 std::to_string(SyncFile::noKeySlots - tracks_.size()) + " slots follow the last track");
        }
        file_.noKey.fill(0);
        std::copy(unusedNoKey_.begin(), unusedNoKey_.end(), file_.noKey.begin() + static_cast<long>(tracks_.size()));
        file_.tracks.resize(tracks_.size());
        for (std::size_t t = 0; t < tracks_.size(); ++t) {
            const TrackText& text = tracks_[t];
            SyncFile::Track& track = file_.tracks[t];
            file_.noKey[t] = text.noKey;
            // Every row starts without a key, and the key values then overwrite their rows.
            track.keys.assign(*rows_, text.noKey);
            std::vector<std::uint32_t> keyRows;
            std::vector<bool> ramps;
            for (const Key& key : text.keys) {
                track.keys[key.row] = key.value;
                keyRows.push_back(key.row);
                ramps.push_back(key.ramp);
            }
            // Flags implied by the keys first, then the explicit runs; last + 1 makes the run
            // inclusive.
            track.flags = impliedFlags(keyRows, ramps, *rows_);
            for (const FlagRun& run : text.runs) {
                std::fill(track.flags.begin() + run.first, track.flags.begin() + run.last + 1, run.byte);
            }
        }
        // Reached only when no line failed, so a caller's Layout is left untouched by bad input.
        if (layout_ != nullptr) {
            layout_->rowsLine = rowsLine_;
            layout_->marks = marks_;
            layout_->trackLine.assign(tracks_.size(), -1);
            layout_->keyLines.assign(tracks_.size(), {});
            for (std::size_t t = 0; t < tracks_.size(); ++t) {
                layout_->trackLine[t] = tracks_[t].line;
                for (const Key& key : tracks_[t].keys) layout_->keyLines[t].push_back({key.row, key.line});
            }
        }
        return std::move(file_);
    }

    // Borrowed references: the Parser must not outlive the caller's strings, which holds in parse
    // because the Parser is a temporary.
    const std::string& text_;
    const std::string& source_;
    SyncText::Layout* layout_;
    int lineNo_ = 0;
    int rowsLine_ = -1;
    std::vector<SyncText::Mark> marks_;
    int skipLine_ = 0;
    int unusedLine_ = 0;
    // Empty until the "rows" line, which lets row(), track lines and finish() detect a missing or
    // repeated count.
    std::optional<std::uint32_t> rows_;
    std::vector<std::int32_t> unusedNoKey_;
    std::vector<TrackText> tracks_;
    std::optional<std::size_t> current_;
    SyncFile file_;
};

}  // namespace

// Parses the whole text in one pass and returns the file, or throws on the first bad line.
SyncFile SyncText::parse(const std::string& text, const std::string& source, Layout* layout) {
    return Parser(text, source, layout).run();
}
