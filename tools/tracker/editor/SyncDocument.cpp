/*
 * Keeps a sync text, its parsed file and layout, and the baked track values in step, and edits
 * them by rewriting text. Every edit builds a whole new text: applied or the mark methods rewrite,
 * insert or drop only the lines concerned. That text then goes through commit, which parses it,
 * adopts it and records the old text for undo. Because every state is a full text, undo and redo
 * simply re-adopt stored texts. Reads use the parsed file for keys, the layout for key rows and
 * the baked tracks for values.
 */
#include "SyncDocument.h"

#include <algorithm>
#include <map>
#include <utility>

#include "vocab/Position.h"
#include "vocab/Tracks.h"

namespace {

// The text's lines; the part after the last newline is the last entry (empty when the text
// ends with one), so joining them with newlines gives back the same bytes.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    // The tail is always pushed, so an empty text gives one empty line and "a\nb\n" gives {"a",
    // "b", ""}.
    lines.push_back(text.substr(start));
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

// On an all-blank line find gives npos and the whole line counts as indent.
std::string indentOf(const std::string& line) { return line.substr(0, line.find_first_not_of(" \t")); }

// A line's comment with the blanks before it ("   # intro"), or nothing.
std::string commentOf(const std::string& line) {
    const std::size_t hash = line.find('#');
    if (hash == std::string::npos) return {};
    std::size_t start = hash;
    while (start > 0 && (line[start - 1] == ' ' || line[start - 1] == '\t')) --start;
    return line.substr(start);
}

std::string keyText(std::uint32_t row, const SyncDocument::Key& key) {
    // For example row 12, value -3 with ramp gives "12 -3 ramp", and without ramp "12 -3".
    return std::to_string(row) + " " + std::to_string(key.value) + (key.ramp ? " ramp" : "");
}

}  // namespace

SyncDocument::SyncDocument(std::string text, std::string source) : source_(std::move(source)) {
    adopt(std::move(text));
}

void SyncDocument::adopt(std::string text) {
    // Parsing fills locals before any member is assigned, so a throw from the parser leaves the
    // document as it was.
    SyncText::Layout layout;
    SyncFile file = SyncText::parse(text, source_, &layout);
    file_ = std::move(file);
    layout_ = std::move(layout);
    text_ = std::move(text);
    // The baked tracks are rebuilt from the new file so cell values follow every adopted text.
    baked_.assign(file_);
    baked_.bake();
}

void SyncDocument::commit(std::string text) {
    if (text == text_) return;
    // The old text is pushed only after adopt succeeds, so a refused text leaves undo and redo
    // untouched; any accepted edit drops the redo history.
    std::string previous = text_;
    adopt(std::move(text));
    undo_.push_back(std::move(previous));
    redo_.clear();
}

std::optional<SyncDocument::Key> SyncDocument::key(int track, std::uint32_t row) const {
    if (track < 0 || static_cast<std::size_t>(track) >= file_.tracks.size() || row >= file_.rowCount) return std::nullopt;
    const SyncFile::Track& t = file_.tracks[static_cast<std::size_t>(track)];
    // A row without a key holds the track's noKey value; a flag of 1 marks a ramp.
    if (t.keys[row] == file_.noKey[static_cast<std::size_t>(track)]) return std::nullopt;
    return Key{t.keys[row], t.flags[row] == 1};
}

SyncDocument::Cell SyncDocument::cell(int track, std::uint32_t row) const {
    Cell c;
    c.key = key(track, row);
    // setRow changes the baked tracks' position, which is why they are mutable in a const read;
    // out of range the value stays 0.
    if (track >= 0 && track < baked_.trackCount() && row < file_.rowCount) {
        baked_.setRow(static_cast<float>(row));
        c.value = baked_.value(track);
    }
    return c;
}

std::vector<std::uint32_t> SyncDocument::keyRows(int track) const {
    std::vector<std::uint32_t> rows;
    if (track >= 0 && static_cast<std::size_t>(track) < layout_.keyLines.size())
        for (const SyncText::Layout::KeyLine& k : layout_.keyLines[static_cast<std::size_t>(track)]) rows.push_back(k.row);
    return rows;
}

std::string SyncDocument::applied(const std::vector<Change>& changes) const {
    // The last change of a cell wins.
    std::map<std::pair<int, std::uint32_t>, std::optional<Key>> final;
    for (const Change& change : changes) {
        // All changes are checked before any text is built, so one bad cell refuses the whole
        // edit.
        if (change.track < 0 || change.track >= static_cast<int>(SyncFile::maxTracks)) {
            throw std::string("no track " + std::to_string(change.track));
        }
        if (change.row >= file_.rowCount) {
            throw std::string("row " + std::to_string(change.row) + " is past the last row " +
                              std::to_string(static_cast<long long>(file_.rowCount) - 1));
        }
        // Keyed by (track, row), so a later change to the same cell overwrites an earlier one and
        // the loop below runs in track, then row, order.
        final[{change.track, change.row}] = change.key;
    }

    const std::vector<std::string> lines = splitLines(text_);
    std::vector<std::optional<std::string>> replaced(lines.size());  // per line: its new text
    std::vector<bool> removed(lines.size(), false);
    std::map<int, std::vector<std::string>> insertedAfter;           // by line, in row order
    std::map<int, std::vector<std::string>> newTracks;               // tracks the text leaves out

    for (const auto& [cell, key] : final) {  // in track and row order
        // Plain copies: lambdas cannot capture structured bindings on every compiler.
        const int track = cell.first;
        const std::uint32_t row = cell.second;
        const auto t = static_cast<std::size_t>(track);
        // A track counts as present when the text has a line for it; a negative trackLine means it
        // does not.
        const bool present = t < layout_.trackLine.size() && layout_.trackLine[t] >= 0;
        if (!present) {
            // Removing a key from a track the text lacks needs no line, so only keys are collected
            // here.
            if (key) newTracks[track].push_back("  " + keyText(row, *key));
            continue;
        }
        const std::vector<SyncText::Layout::KeyLine>& keys = layout_.keyLines[t];
        const auto at = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return k.row == row; });
        if (at != keys.end()) {
            const auto line = static_cast<std::size_t>(at->line);
            if (key) {
                // The existing line is rewritten in place, keeping its indent and trailing
                // comment.
                replaced[line] = indentOf(lines[line]) + keyText(row, *key) + commentOf(lines[line]);
            } else {
                removed[line] = true;
            }
            continue;
        }
        // Removing a key the text does not have changes nothing.
        if (!key) continue;
        // After the last key before the row (else right after the track's line), indented as
        // the keys around it.
        int after = layout_.trackLine[t];
        std::string indent;
        for (const auto& k : keys) {
            indent = indentOf(lines[static_cast<std::size_t>(k.line)]);
            if (k.row > row) break;
            after = k.line;
        }
        // A track with no keys yet gets a two-space indent.
        insertedAfter[after].push_back((indent.empty() ? "  " : indent) + keyText(row, *key));
    }

    std::vector<std::string> out;
    out.reserve(lines.size() + final.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines inserted after a removed key line are still emitted at its place, because
        // insertion positions come from the old layout.
        if (!removed[i]) out.push_back(replaced[i] ? *replaced[i] : lines[i]);
        const auto inserted = insertedAfter.find(static_cast<int>(i));
        if (inserted != insertedAfter.end()) out.insert(out.end(), inserted->second.begin(), inserted->second.end());
    }
    // Sections of their own at the end for tracks the text leaves out.
    for (const auto& [track, keyLines] : newTracks) {
        // A blank line separates each new section unless the output already ends with one.
        if (!out.back().empty()) out.emplace_back();
        std::string header = "track " + std::to_string(track);
        // Only tracks below trackCount have a name for the header.
        if (track < trackCount) header += " " + std::string(trackNames[static_cast<std::size_t>(track)]);
        out.push_back(header);
        out.insert(out.end(), keyLines.begin(), keyLines.end());
        // The trailing empty entry makes the joined text end with a newline.
        out.emplace_back();
    }
    return joinLines(out);
}

// applied throws before commit runs, so a refused edit changes nothing.
void SyncDocument::edit(const std::vector<Change>& changes) { commit(applied(changes)); }

void SyncDocument::setKey(int track, std::uint32_t row, std::int32_t value) {
    const std::optional<Key> old = key(track, row);
    // A new key gets ramp false; an existing key keeps its ramp.
    edit({{track, row, Key{value, old && old->ramp}}});
}

void SyncDocument::removeKey(int track, std::uint32_t row) {
    if (!key(track, row)) throw std::string("no key here");
    edit({{track, row, std::nullopt}});
}

void SyncDocument::toggleRamp(int track, std::uint32_t row) {
    const std::optional<Key> old = key(track, row);
    if (!old) throw std::string("no key here");
    edit({{track, row, Key{old->value, !old->ramp}}});
}

SyncDocument::Clip SyncDocument::copy(const Block& block) const {
    Clip clip;
    // Sizes are inclusive: tracks 2..4 give 3 tracks.
    clip.tracks = block.lastTrack - block.firstTrack + 1;
    clip.rows = block.lastRow - block.firstRow + 1;
    for (int t = block.firstTrack; t <= block.lastTrack; ++t)
        for (const std::uint32_t r : keyRows(t))
            if (r >= block.firstRow && r <= block.lastRow)
                clip.entries.push_back({t - block.firstTrack, r - block.firstRow, *key(t, r)});
    return clip;
}

void SyncDocument::cut(const Block& block) {
    std::vector<Change> changes;
    for (const Clip::Entry& e : copy(block).entries)
        changes.push_back({block.firstTrack + e.track, block.firstRow + e.row, std::nullopt});
    edit(changes);
}

void SyncDocument::paste(const Clip& clip, int track, std::uint32_t row) {
    std::vector<Change> changes;
    // lastTrack is clamped to maxTracks and end, exclusive, to rowCount; the 64-bit sum keeps row
    // + rows from wrapping. For example, row 250 and 10 clip rows with 256 rows gives end 256, so
    // entries at offset 6 or more are dropped.
    const int lastTrack = std::min(track + clip.tracks, static_cast<int>(SyncFile::maxTracks)) - 1;
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{row} + clip.rows, file_.rowCount);
    for (int t = track; t <= lastTrack; ++t)
        for (const std::uint32_t r : keyRows(t))
            if (r >= row && r < end) changes.push_back({t, r, std::nullopt});
    for (const Clip::Entry& e : clip.entries)
        if (track + e.track <= lastTrack && std::uint64_t{row} + e.row < end)
            changes.push_back({track + e.track, row + e.row, e.key});
    edit(changes);
}

void SyncDocument::move(const Block& block, long long delta) {
    const long long first = static_cast<long long>(block.firstRow) + delta;
    const long long last = static_cast<long long>(block.lastRow) + delta;
    // The check is done in signed 64-bit so a negative delta cannot wrap below row 0.
    if (first < 0 || last >= static_cast<long long>(file_.rowCount)) throw std::string("the block would leave the file");
    const Clip clip = copy(block);
    std::vector<Change> changes;
    // Removals come first: the source keys, then the keys at the destination rows. The moved keys
    // come last and win on any cell they share. For example, moving rows 4..7 by 2 takes a key at
    // row 5 to row 7 even though row 7 was also removed.
    for (const Clip::Entry& e : clip.entries) changes.push_back({block.firstTrack + e.track, block.firstRow + e.row, std::nullopt});
    for (int t = block.firstTrack; t <= block.lastTrack; ++t)
        for (const std::uint32_t r : keyRows(t))
            if (r >= first && r <= last) changes.push_back({t, r, std::nullopt});
    for (const Clip::Entry& e : clip.entries)
        changes.push_back({block.firstTrack + e.track, static_cast<std::uint32_t>(first) + e.row, e.key});
    edit(changes);
}

void SyncDocument::setMark(const std::string& name, std::uint32_t row) {
    // A blank would split the name and a '#' would start a comment, so either would change how the
    // line parses.
    if (name.empty() || name.find_first_of(" \t#\n") != std::string::npos) {
        throw std::string("a mark's name is one word");
    }
    std::vector<std::string> lines = splitLines(text_);
    const std::string body = "mark " + name + " " + formatBarBeatRow(row);
    const auto& marks = layout_.marks;
    const auto same = std::find_if(marks.begin(), marks.end(), [&](const SyncText::Mark& m) { return m.name == name; });
    if (same != marks.end()) {
        std::string& line = lines[static_cast<std::size_t>(same->line)];
        line = indentOf(line) + body + commentOf(line);
    } else {
        // A new mark goes after the last mark line, or right after the rows line when there are no
        // marks.
        const int after = marks.empty() ? layout_.rowsLine : marks.back().line;
        lines.insert(lines.begin() + after + 1, body);
    }
    commit(joinLines(lines));
}

void SyncDocument::removeMark(const std::string& name) {
    const auto& marks = layout_.marks;
    const auto same = std::find_if(marks.begin(), marks.end(), [&](const SyncText::Mark& m) { return m.name == name; });
    if (same == marks.end()) throw std::string("no mark " + name);
    std::vector<std::string> lines = splitLines(text_);
    // The mark's whole line goes, including any comment on it.
    lines.erase(lines.begin() + same->line);
    commit(joinLines(lines));
}

// Going through commit means an unchanged text adds no undo step.
void SyncDocument::replaceText(const std::string& text) { commit(text); }

bool SyncDocument::undo() { return step(undo_, redo_); }

bool SyncDocument::redo() { return step(redo_, undo_); }

bool SyncDocument::step(std::vector<std::string>& from, std::vector<std::string>& to) {
    if (from.empty()) return false;
    std::string text = std::move(from.back());
    from.pop_back();
    // The current text goes onto `to` before the stored one is adopted, so undo followed by redo
    // returns to the same bytes.
    to.push_back(text_);
    adopt(std::move(text));
    return true;
}
