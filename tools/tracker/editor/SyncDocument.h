#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sync/SyncFile.h"
#include "sync/SyncText.h"
#include "sync/SyncTracks.h"

// The editor's document: a sync text, the file it stands for and the values that file bakes
// to. An edit changes only the lines it must (a key's line, a mark's line), so comments and
// layout of a hand-written text survive; every edit is one step of an unlimited undo and redo
// that gives back the earlier text byte for byte. An edit whose result would not parse is
// refused with the parser's message and changes nothing.
class SyncDocument {
public:
    struct Key {
        std::int32_t value = 0;
        bool ramp = false;
    };
    // What a row of a track shows: its key (if any) and the value the show computes there.
    struct Cell {
        std::optional<Key> key;
        float value = 0.0f;
    };
    // Rows first..last of tracks firstTrack..lastTrack, inclusive.
    struct Block {
        int firstTrack = 0;
        int lastTrack = 0;
        std::uint32_t firstRow = 0;
        std::uint32_t lastRow = 0;
    };
    // Keys lifted out of a block, placed relative to its top left corner.
    struct Clip {
        struct Entry {
            int track;
            std::uint32_t row;
            Key key;
        };
        int tracks = 0;
        std::uint32_t rows = 0;
        std::vector<Entry> entries;
    };

    // Throws the parser's text "source:line: reason" for a text with a fault.
    SyncDocument(std::string text, std::string source);

    const std::string& text() const { return text_; }
    const SyncFile& file() const { return file_; }
    const std::vector<SyncText::Mark>& marks() const { return layout_.marks; }
    std::uint32_t rowCount() const { return file_.rowCount; }

    std::optional<Key> key(int track, std::uint32_t row) const;
    Cell cell(int track, std::uint32_t row) const;
    // The rows of a track's keys, in order.
    std::vector<std::uint32_t> keyRows(int track) const;

    // Edits. Each is one undo step (none when it changes nothing); each throws a text and
    // leaves the document as it was when the result would be refused.
    void setKey(int track, std::uint32_t row, std::int32_t value);  // a new key steps; an old keeps its ramp
    void removeKey(int track, std::uint32_t row);
    void toggleRamp(int track, std::uint32_t row);
    Clip copy(const Block& block) const;
    void cut(const Block& block);
    // Replaces the keys under the clip's rectangle at (track, row); what falls off the grid is dropped.
    void paste(const Clip& clip, int track, std::uint32_t row);
    // Moves the block's keys by delta rows, over whatever was there; refused when it would
    // leave the file.
    void move(const Block& block, long long delta);
    void setMark(const std::string& name, std::uint32_t row);
    void removeMark(const std::string& name);
    // A text changed outside the editor, taken over as one step.
    void replaceText(const std::string& text);

    bool undo();
    bool redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }

private:
    struct Change {
        int track;
        std::uint32_t row;
        std::optional<Key> key;  // nothing: remove
    };
    // The text after the changes (the last change of a cell wins), changing only the lines of
    // the keys concerned; throws for a cell off the grid.
    std::string applied(const std::vector<Change>& changes) const;
    // Applies the changes as one undo step.
    void edit(const std::vector<Change>& changes);
    // Parses and adopts a text; throws and keeps the old state on a fault.
    void adopt(std::string text);
    void commit(std::string text);
    // Goes back or forth one step: the current text onto `to`, the last of `from` adopted.
    bool step(std::vector<std::string>& from, std::vector<std::string>& to);

    std::string source_;
    std::string text_;
    SyncFile file_;
    SyncText::Layout layout_;
    mutable SyncTracks baked_;
    std::vector<std::string> undo_;
    std::vector<std::string> redo_;
};
