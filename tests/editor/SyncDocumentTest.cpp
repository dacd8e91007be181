// The editor's document: edits change only their own lines, refuse what would not parse,
// and undo gives back every earlier text byte for byte.
#include "editor/SyncDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string handWritten =
    "# The intro, by hand\n"
    "rows 200\n"
    "mark intro 0\n"
    "\n"
    "track 0 part\n"
    "    0 1          # dark\n"
    "    b4 2\n"
    "track 15 flash nokey -1\n"
    "  10 0 ramp\n"
    "  20 255\n";

int32_t valueAt(const SyncDocument& doc, int track, std::uint32_t row) { return doc.key(track, row).value().value; }

TEST(SyncDocument, KeyEditsTouchOnlyTheirLines) {
    SyncDocument doc(handWritten, "t.sync");
    // Replacing a key keeps its indentation, its comment and its ramp.
    doc.setKey(0, 0, 3);
    doc.setKey(15, 10, 7);
    // A new key goes in row order into its track; a track the text leaves out gets a section.
    doc.setKey(0, 30, 5);
    doc.setKey(0, 60, 6);
    doc.setKey(15, 0, 9);
    doc.setKey(20, 100, -4);
    EXPECT_EQ(doc.text(),
              "# The intro, by hand\n"
              "rows 200\n"
              "mark intro 0\n"
              "\n"
              "track 0 part\n"
              "    0 3          # dark\n"
              "    30 5\n"
              "    b4 2\n"
              "    60 6\n"
              "track 15 flash nokey -1\n"
              "  0 9\n"
              "  10 7 ramp\n"
              "  20 255\n"
              "\n"
              "track 20 white\n"
              "  100 -4\n");
    EXPECT_EQ(doc.file().tracks.size(), 21u);
    EXPECT_TRUE(doc.key(15, 10)->ramp);
    // The shown values are what the show bakes: the ramp from 7 at row 10 to 255 at row 20.
    EXPECT_FLOAT_EQ(doc.cell(15, 15).value, 131.0f);
    EXPECT_FALSE(doc.cell(15, 15).key);
    EXPECT_FLOAT_EQ(doc.cell(0, 47).value, 5.0f);

    doc.toggleRamp(15, 10);
    EXPECT_FLOAT_EQ(doc.cell(15, 15).value, 7.0f);
    doc.removeKey(0, 30);
    EXPECT_FALSE(doc.key(0, 30));
    EXPECT_EQ(doc.text().find("30 5"), std::string::npos);
}

TEST(SyncDocument, RefusedEditsChangeNothing) {
    SyncDocument doc(handWritten, "t.sync");
    struct Case {
        const char* what;
        void (*edit)(SyncDocument&);
        const char* reason;
    };
    const Case cases[] = {
        {"the track's no-key value", [](SyncDocument& d) { d.setKey(15, 5, -1); }, "no-key value"},
        {"past the last row", [](SyncDocument& d) { d.setKey(0, 200, 1); }, "past the last row"},
        {"no such track", [](SyncDocument& d) { d.setKey(21, 0, 1); }, "no track 21"},
        {"removing no key", [](SyncDocument& d) { d.removeKey(0, 1); }, "no key"},
        {"ramp without key", [](SyncDocument& d) { d.toggleRamp(3, 1); }, "no key"},
        {"a block off the file", [](SyncDocument& d) { d.move({0, 0, 0, 48}, -1); }, "leave the file"},
        {"a mark of two words", [](SyncDocument& d) { d.setMark("a b", 3); }, "one word"},
        {"removing no mark", [](SyncDocument& d) { d.removeMark("outro"); }, "no mark outro"},
    };
    for (const Case& c : cases) {
        try {
            c.edit(doc);
            ADD_FAILURE() << "accepted: " << c.what;
        } catch (const std::string& why) {
            EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        }
        EXPECT_EQ(doc.text(), handWritten) << c.what;
        EXPECT_FALSE(doc.canUndo()) << c.what;
    }
    // A faulty text is refused from the start, naming its line.
    try {
        SyncDocument bad("rows 10\ntrack 0\n 3 4\n 2 5\n", "bad.sync");
        ADD_FAILURE() << "accepted a faulty text";
    } catch (const std::string& why) {
        EXPECT_EQ(why.rfind("bad.sync:4:", 0), 0u) << why;
    }
}

TEST(SyncDocument, BlocksCopyCutPasteAndMove) {
    SyncDocument doc("rows 100\ntrack 1\n 0 10\n 4 11\n 9 12\ntrack 2\n 5 20 ramp\n 8 21\n", "t");
    const SyncDocument::Block block{1, 2, 4, 8};
    const SyncDocument::Clip clip = doc.copy(block);
    EXPECT_EQ(clip.tracks, 2);
    EXPECT_EQ(clip.rows, 5u);
    ASSERT_EQ(clip.entries.size(), 3u);

    // Pasting replaces every key under the clip's rectangle, nothing outside it.
    doc.setKey(1, 42, 99);
    doc.setKey(1, 45, 98);
    doc.paste(clip, 1, 40);
    EXPECT_EQ(doc.keyRows(1), (std::vector<std::uint32_t>{0, 4, 9, 40, 45}));
    EXPECT_EQ(valueAt(doc, 1, 45), 98) << "row 45 is beyond the 5 rows of the clip";
    EXPECT_EQ(doc.keyRows(2), (std::vector<std::uint32_t>{5, 8, 41, 44}));
    EXPECT_TRUE(doc.key(2, 41)->ramp);
    // Keys falling off the grid are dropped.
    doc.paste(clip, 20, 97);
    EXPECT_EQ(doc.keyRows(20), (std::vector<std::uint32_t>{97}));

    // Moving a beat down overwrites the destination and leaves the source empty.
    doc.setKey(2, 17, 55);
    doc.move(block, 12);
    EXPECT_EQ(doc.keyRows(1), (std::vector<std::uint32_t>{0, 9, 16, 40, 45}));
    EXPECT_EQ(doc.keyRows(2), (std::vector<std::uint32_t>{17, 20, 41, 44}));
    EXPECT_EQ(valueAt(doc, 2, 17), 20) << "the moved key replaced the one there";
    // Overlapping move by one row up.
    doc.move({1, 2, 16, 20}, -1);
    EXPECT_EQ(doc.keyRows(1), (std::vector<std::uint32_t>{0, 9, 15, 40, 45}));
    EXPECT_EQ(doc.keyRows(2), (std::vector<std::uint32_t>{16, 19, 41, 44}));

    doc.cut({1, 2, 0, 50});
    EXPECT_TRUE(doc.keyRows(1).empty());
    EXPECT_TRUE(doc.keyRows(2).empty());
    EXPECT_EQ(doc.keyRows(20).size(), 1u);
}

TEST(SyncDocument, UndoAndRedoGiveBackEveryTextByteForByte) {
    SyncDocument doc(handWritten, "t.sync");
    std::vector<std::string> texts{doc.text()};
    doc.setKey(0, 5, 4);
    texts.push_back(doc.text());
    doc.cut({0, 15, 0, 30});
    texts.push_back(doc.text());
    doc.setMark("drop", 96);
    texts.push_back(doc.text());
    doc.setMark("intro", 12);
    texts.push_back(doc.text());
    doc.replaceText(doc.text() + "# typed elsewhere\n");
    texts.push_back(doc.text());
    doc.setMark("drop", 96);  // the same again: no step
    EXPECT_EQ(doc.text(), texts.back());

    for (std::size_t i = texts.size() - 1; i-- > 0;) {
        ASSERT_TRUE(doc.undo());
        EXPECT_EQ(doc.text(), texts[i]) << "undo to step " << i;
    }
    EXPECT_FALSE(doc.undo());
    for (std::size_t i = 1; i < texts.size(); ++i) {
        ASSERT_TRUE(doc.redo());
        EXPECT_EQ(doc.text(), texts[i]) << "redo to step " << i;
    }
    EXPECT_FALSE(doc.redo());
    // A new edit after an undo drops the redo steps.
    doc.undo();
    doc.setKey(0, 6, 1);
    EXPECT_FALSE(doc.canRedo());
}

TEST(SyncDocument, MarksLiveInTheText) {
    SyncDocument doc("rows 500\ntrack 0\n 0 1\n", "t");
    doc.setMark("drop", 100);  // after "rows", before the tracks
    doc.setMark("outro", 480);
    doc.setMark("drop", 96);   // moved in place
    EXPECT_EQ(doc.text(), "rows 500\nmark drop 2:0:0\nmark outro 10:0:0\ntrack 0\n 0 1\n");
    ASSERT_EQ(doc.marks().size(), 2u);
    EXPECT_EQ(doc.marks()[0].row, 96);
    EXPECT_EQ(doc.marks()[1].row, 480);
    doc.removeMark("drop");
    EXPECT_EQ(doc.text(), "rows 500\nmark outro 10:0:0\ntrack 0\n 0 1\n");
    // The marks round trip through the text the editor reads back.
    EXPECT_EQ(SyncDocument(doc.text(), "again").marks()[0].row, 480);
}

}  // namespace
