/*
 * Runs a full-screen curses editor over a sync document that lives as text: each edit goes through
 * SyncDocument, the text is rewritten, the binary sync file is rebuilt from it, and a running show
 * is told over ShowLink to reload. The main loop draws, waits up to 30 ms for the terminal or the
 * link, follows the show's row, checks the text for outside changes, then handles every pending
 * key. A parse fault in the text blocks edits until the file on disk is fixed, and nothing is
 * written over it meanwhile. Show status is asked for every 200 ms and the file's stamp checked
 * every 400 ms.
 */
#include "Editor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <curses.h>

#include "ShowLink.h"
#include "SyncDocument.h"
#include "TextFiles.h"
#include "sync/SyncText.h"
#include "vocab/Position.h"
#include "vocab/ShowTiming.h"
#include "vocab/Tracks.h"

namespace {

using Clock = std::chrono::steady_clock;

// Written only by the signal handler; the main loop reads it on each pass and leaves cleanly, so
// endwin still runs.
volatile std::sig_atomic_t quitRequested = 0;
void onQuitSignal(int) { quitRequested = 1; }

// Grid geometry: the row label (show row, loop, bar/beat line, bar:beat:row, mark) and the cells.
constexpr int labelWidth = 15;
constexpr int cellWidth = 10;
// 8 characters of value plus marker plus blank fill one 10-column cell.
constexpr int valueWidth = cellWidth - 2;  // the value, then the step/ramp marker, then a blank
constexpr int headerLines = 2;
constexpr int footerLines = 2;
constexpr auto statusInterval = std::chrono::milliseconds(200);
constexpr auto fileCheckInterval = std::chrono::milliseconds(400);
// With 3, two silent answers in a row are tolerated and the third marks the show as not found.
constexpr int maxMissedAnswers = 3;  // unanswered status requests before a show counts as gone

const char* const helpText =
    "arrows move  PgUp/PgDn bar  0-9 - Enter: key  Del remove  r step/ramp  Space play/pause  "
    "v block  c copy  d cut  p paste  [ ] row  { } beat  u undo  U redo  g go to  m mark  ' marks  "
    "a b loop A B  l loop on/off  q quit";

// Numbering starts at 1 because curses reserves pair 0 for the terminal's default colours.
enum ColorPair : short { blockPair = 1, faultPair = 2, loopPair = 3 };

// A baked value in at most valueWidth characters.
std::string valueText(float v) {
    char buffer[32];
    // Whole numbers below 1e8 print without decimals: 3.0 gives "3", 12345678 fills exactly 8
    // columns.
    if (v == std::floor(v) && std::fabs(v) < 1e8f) {
        std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(v));
    } else {
        // Other values get two decimals with trailing zeros and a bare point trimmed: 3.14159
        // gives "3.14", 0.5 gives "0.5".
        std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(v));
        std::string s = buffer;
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
        if (static_cast<int>(s.size()) <= valueWidth) return s;
        // Too wide even trimmed: -123456.78 is 10 characters, so two significant digits give
        // "-1.2e+05", which fits.
        std::snprintf(buffer, sizeof buffer, "%.2g", static_cast<double>(v));
    }
    std::string s = buffer;
    if (static_cast<int>(s.size()) > valueWidth) {
        // Last form tried; its result is returned whatever its length.
        std::snprintf(buffer, sizeof buffer, "%.1e", static_cast<double>(v));
        s = buffer;
    }
    return s;
}

// A too-long string keeps its leading characters; a short one is padded on the left, so ("42", 5)
// gives "   42".
std::string rightAligned(const std::string& s, int width) {
    return static_cast<int>(s.size()) >= width ? s.substr(0, static_cast<std::size_t>(width))
                                                : std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

// Identifies one version of the text file: the inode changes when the file is replaced by rename,
// size and nanosecond mtime when it is rewritten in place.
struct FileStamp {
    ino_t inode = 0;
    off_t size = -1;
    long long mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const std::string& path) {
    struct stat info {};
    // A failed stat yields the default stamp (size −1), which differs from the stamp of any file
    // that was stat'd.
    if (stat(path.c_str(), &info) != 0) return {};
    return {info.st_ino, info.st_size, static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

class Editor {
public:
    Editor(std::string textPath, std::string filePath) : textPath_(std::move(textPath)), filePath_(std::move(filePath)) {}

    // start runs before curses so its errors reach a plain terminal.
    int run() {
        if (!start()) return 1;
        // A missing link is not fatal: editing still works, only the show will not follow.
        if (!link_.open()) message_ = "cannot open the tracker window: the show will not follow";
        initscr();
        cbreak();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        // With nodelay, getch returns ERR at once when no key waits, so the loop blocks only
        // inside poll.
        nodelay(stdscr, TRUE);
        // A short escape delay makes a lone Esc register quickly instead of being held as the
        // start of a key sequence.
        set_escdelay(25);
        curs_set(0);
        if (has_colors()) {
            start_color();
            use_default_colors();
            init_pair(blockPair, COLOR_WHITE, COLOR_BLUE);
            init_pair(faultPair, COLOR_WHITE, COLOR_RED);
            // -1 keeps the terminal's own background, which use_default_colors allows.
            init_pair(loopPair, COLOR_YELLOW, -1);
        }
        while (!quit_ && quitRequested == 0) {
            draw();
            wait();
            followShow();
            checkOutsideChange();
            // Every waiting key is handled before the next drawing, stopping early once a key asks
            // to quit.
            for (int ch; (ch = getch()) != ERR;) {
                key(ch);
                if (quit_) break;
            }
        }
        endwin();
        return 0;
    }

private:
    // value, go and markName are prompts that share input_ and promptKey; marks is the list
    // overlay.
    enum class Mode { normal, value, go, markName, marks };

    // ---- files ----

    // Reads the text (made from the sync file when the text does not exist yet) and rebuilds
    // the sync file from it.
    bool start() {
        std::optional<std::string> text = TextFiles::read(textPath_);
        if (!text) {
            SyncFile file;
            std::string why;
            // A text that exists but cannot be read is never replaced; the sync file is only read
            // when the text is absent, so why stays empty otherwise.
            if (access(textPath_.c_str(), F_OK) == 0 || !file.read(filePath_, &why)) {
                std::fprintf(stderr, "velmora-tracker: cannot read %s%s%s\n", textPath_.c_str(), why.empty() ? "" : " nor ",
                             why.c_str());
                return false;
            }
            text = SyncText::format(file);
            try {
                replaceFile(textPath_, text->data(), text->size());  // no earlier text to keep
            } catch (const std::string& failure) {
                std::fprintf(stderr, "velmora-tracker: %s\n", failure.c_str());
                return false;
            }
            message_ = "made " + textPath_ + " from " + filePath_;
        }
        // The stamp is taken after any write of our own, so the next outside check does not
        // mistake it for a change.
        stamp_ = stampOf(textPath_);
        try {
            // A text that does not parse still lets the editor run: doc_ stays null and the fault
            // is shown until the file is fixed.
            doc_ = std::make_unique<SyncDocument>(*text, textPath_);
            rebuild();
        } catch (const std::string& why) {
            fault_ = why;
        }
        return true;
    }

    // The sync file from the document, and the show told to read it.
    void rebuild() {
        // The sync file is written before the reload message so that the show rereads the new
        // file.
        doc_->file().write(filePath_);
        link_.send(MSG_TRACKER_RELOAD);
    }

    // After an edit: the text written (the old one kept as TEXT~), the sync file rebuilt.
    void save(const std::string& previous) {
        try {
            TextFiles::replace(textPath_, doc_->text(), previous);
            // Taking the stamp right after writing keeps our own save from being read back as an
            // outside change.
            stamp_ = stampOf(textPath_);
            rebuild();
        } catch (const std::string& why) {
            message_ = why;
        }
    }

    // A text changed by another program is taken over when it parses, and shown with its
    // fault (and never written over) when it does not.
    void checkOutsideChange() {
        const auto now = Clock::now();
        // Throttled to once per fileCheckInterval, since the loop can pass every 30 ms.
        if (now - lastFileCheck_ < fileCheckInterval) return;
        lastFileCheck_ = now;
        const FileStamp current = stampOf(textPath_);
        if (current == stamp_) return;
        const std::optional<std::string> text = TextFiles::read(textPath_);
        // The stamp is kept unchanged while the text cannot be read, so the check repeats on later
        // passes.
        if (!text) return;
        stamp_ = current;
        // Text equal to the document's (for example a file touched, or put back after a fault)
        // only clears the fault; nothing is rebuilt.
        if (doc_ && *text == doc_->text()) {
            fault_.clear();
            return;
        }
        try {
            if (doc_) {
                doc_->replaceText(*text);
            } else {
                doc_ = std::make_unique<SyncDocument>(*text, textPath_);
            }
            fault_.clear();
            message_ = "read " + textPath_ + " again (changed outside)";
            rebuild();
        } catch (const std::string& why) {
            // On a parse fault nothing is rebuilt, so the sync file stays as it was last built.
            fault_ = why;
        }
    }

    // Runs one edit of the document; the text is saved when it changed.
    template <typename Edit>
    void edit(Edit&& change) {
        // With a fault or no document, edits are refused so the faulty text on disk is not
        // overwritten.
        if (!doc_ || !fault_.empty()) {
            message_ = "the text has a fault; fix it first (it is never written over)";
            return;
        }
        // The snapshot decides whether anything changed and is handed to the save.
        const std::string previous = doc_->text();
        try {
            change(*doc_);
        } catch (const std::string& why) {
            message_ = why;
            return;
        }
        // An edit that changed nothing, such as removing an absent key or a failed undo, writes no
        // file.
        if (doc_->text() != previous) save(previous);
    }

    // ---- the show ----

    void wait() {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (const int fd : link_.descriptors()) fds.push_back({fd, POLLIN, 0});
        // The 30 ms timeout sets the loop's pace when idle; the result is unused because each
        // later step checks for its own work.
        poll(fds.data(), fds.size(), 30);
    }

    void followShow() {
        // serve yields a row only when the show has pushed one since the last call.
        if (const std::optional<long long> row = link_.serve()) {
            showRow_ = *row;
            // Pushed rows move the cursor only while the show is known to play.
            if (showFound_ && !showPaused_) onPlayingRow(*row);
        }
        const auto now = Clock::now();
        if (now - lastStatus_ < statusInterval) return;
        lastStatus_ = now;
        pollStatus();
    }

    void pollStatus() {
        const ShowLink::Answer answer = link_.status();
        // missedAnswers_ is reset only by an answer, so after the third silence every silent poll
        // marks the show gone.
        if (answer.kind == ShowLink::Answer::Kind::silent && ++missedAnswers_ < maxMissedAnswers) {
            return;  // a busy show may miss an answer now and then
        }
        // Kept to spot the step from not ready to ready below.
        const bool wasReady = showReady_;
        showFound_ = answer.kind == ShowLink::Answer::Kind::answered;
        showReady_ = showFound_ && answer.status.ready;
        if (!showFound_) return;
        missedAnswers_ = 0;
        if (showReady_) {
            showPaused_ = answer.status.paused;
            showRow_ = answer.status.row;
            if (!showPaused_) onPlayingRow(showRow_);
            // A show that has just come (or come back) reads the current file.
            if (!wasReady && doc_ && fault_.empty()) link_.send(MSG_TRACKER_RELOAD);
        }
    }

    // While the show plays the cursor follows it, and a loop sends it back to A past B.
    void onPlayingRow(long long row) {
        // Loops only when on, with A before B, once the show is past B: with A 64 and B 128, row
        // 129 sends the show back to 64.
        if (looping_ && loopA_ && loopB_ && *loopA_ < *loopB_ && row > *loopB_) {
            // If the resume message fails, the cursor follows the row the show actually reported.
            if (link_.send(MSG_TRACKER_RESUME, *loopA_)) row = *loopA_;
            showRow_ = row;
        }
        cursorRow_ = std::clamp<long long>(row, 0, lastRow());
    }

    void togglePlay() {
        // The status may be up to 200 ms old, so it is asked for once more before refusing.
        if (!showReady_) pollStatus();
        if (!showReady_) {
            message_ = "no show to play";
            return;
        }
        // Resume starts at the cursor's row; the paused flag flips only when the message was sent.
        const bool sent = showPaused_ ? link_.send(MSG_TRACKER_RESUME, static_cast<std::uint32_t>(cursorRow_))
                                      : link_.send(MSG_TRACKER_PAUSE);
        if (sent) {
            showPaused_ = !showPaused_;
        } else {
            message_ = "the show did not answer; try again";
        }
    }

    // ---- the cursor ----

    long long lastRow() const { return doc_ && doc_->rowCount() > 0 ? doc_->rowCount() - 1 : 0; }

    // Moves the cursor; a paused show moves with it, so the picture shows the cursor's row.
    void moveTo(long long row, int track) {
        const long long before = cursorRow_;
        cursorRow_ = std::clamp<long long>(row, 0, lastRow());
        cursorTrack_ = std::clamp(track, 0, trackCount - 1);
        // Only an actual row change on a ready, paused show sends the pause message carrying the
        // new row.
        if (cursorRow_ != before && showReady_ && showPaused_ &&
            !link_.send(MSG_TRACKER_PAUSE, static_cast<std::uint32_t>(cursorRow_), 1)) {
            message_ = "the show did not answer; it may show another row";
        }
    }

    // Without an anchor the block is just the cursor's cell. Anchor (track 2, row 40) with the
    // cursor at (0, 10) gives tracks 0–2, rows 10–40.
    SyncDocument::Block block() const {
        const int anchorTrack = anchor_ ? anchor_->first : cursorTrack_;
        const long long anchorRow = anchor_ ? anchor_->second : cursorRow_;
        return {std::min(anchorTrack, cursorTrack_), std::max(anchorTrack, cursorTrack_),
                static_cast<std::uint32_t>(std::min(anchorRow, cursorRow_)),
                static_cast<std::uint32_t>(std::max(anchorRow, cursorRow_))};
    }

    // With no anchor nothing is highlighted, even though block() would return the cursor's cell.
    bool inBlock(int track, long long row) const {
        if (!anchor_) return false;
        const SyncDocument::Block b = block();
        return track >= b.firstTrack && track <= b.lastTrack && row >= b.firstRow && row <= b.lastRow;
    }

    void moveBlock(long long delta) {
        if (!anchor_) {
            message_ = "mark a block first (v)";
            return;
        }
        const SyncDocument::Block b = block();
        bool moved = false;
        // moved is set only when the change ran without throwing; a refused or failed edit leaves
        // the anchor and cursor where they were.
        edit([&](SyncDocument& d) {
            d.move(b, delta);
            moved = true;
        });
        if (moved) {
            // The anchor and cursor shift by the same delta so the block stays marked around the
            // moved keys.
            anchor_->second += delta;
            moveTo(cursorRow_ + delta, cursorTrack_);
        }
    }

    // ---- keys ----

    void key(int ch) {
        // Nothing else is needed: draw reads LINES and COLS afresh on every pass.
        if (ch == KEY_RESIZE) return;  // the next drawing uses the new size
        switch (mode_) {
            case Mode::normal: normalKey(ch); break;
            case Mode::marks: marksKey(ch); break;
            default: promptKey(ch); break;
        }
    }

    void normalKey(int ch) {
        // One page is one bar of rows.
        const int pageRows = timing::rowsPerBar;
        switch (ch) {
            case KEY_UP: moveTo(cursorRow_ - 1, cursorTrack_); break;
            case KEY_DOWN: moveTo(cursorRow_ + 1, cursorTrack_); break;
            case KEY_LEFT: moveTo(cursorRow_, cursorTrack_ - 1); break;
            case KEY_RIGHT: moveTo(cursorRow_, cursorTrack_ + 1); break;
            case KEY_PPAGE: moveTo(cursorRow_ - pageRows, cursorTrack_); break;
            case KEY_NPAGE: moveTo(cursorRow_ + pageRows, cursorTrack_); break;
            case KEY_HOME: moveTo(0, cursorTrack_); break;
            case KEY_END: moveTo(lastRow(), cursorTrack_); break;
            case KEY_DC:
            case 'x': edit([&](SyncDocument& d) { d.removeKey(cursorTrack_, row()); }); break;
            case 'r': edit([&](SyncDocument& d) { d.toggleRamp(cursorTrack_, row()); }); break;
            case ' ': togglePlay(); break;
            case 'v':
                if (anchor_) {
                    anchor_.reset();
                } else {
                    anchor_ = std::make_pair(cursorTrack_, cursorRow_);
                }
                break;
            case 'c':
                if (doc_) {
                    // Copying leaves the document unchanged, so it runs without edit and ends the
                    // block.
                    clip_ = doc_->copy(block());
                    message_ = "copied " + std::to_string(clip_->entries.size()) + " keys";
                    anchor_.reset();
                }
                break;
            case 'd':
                if (doc_) {
                    const SyncDocument::Block b = block();
                    // The clip is taken before the cut so it holds the removed keys; b is fixed
                    // before the anchor is reset.
                    clip_ = doc_->copy(b);
                    edit([&](SyncDocument& d) { d.cut(b); });
                    anchor_.reset();
                }
                break;
            case 'p':
                if (!clip_) {
                    message_ = "nothing copied yet";
                } else {
                    edit([&](SyncDocument& d) { d.paste(*clip_, cursorTrack_, row()); });
                }
                break;
            case '[': moveBlock(-1); break;
            case ']': moveBlock(1); break;
            case '{': moveBlock(-timing::rowsPerBeat); break;
            case '}': moveBlock(timing::rowsPerBeat); break;
            case 'u':
                // Undo and redo go through edit so the restored text is saved and the sync file
                // rebuilt; they are refused while the text has a fault.
                edit([&](SyncDocument& d) {
                    if (!d.undo()) message_ = "nothing to undo";
                });
                break;
            case 'U':
            // 18 is the code Ctrl-R sends.
            case 18:  // Ctrl-R
                edit([&](SyncDocument& d) {
                    if (!d.redo()) message_ = "nothing to redo";
                });
                break;
            case 'g': startPrompt(Mode::go); break;
            case 'm': startPrompt(Mode::markName); break;
            case '\'':
                // The marks mode is entered only with marks present because marksKey indexes the
                // list.
                if (doc_ && !doc_->marks().empty()) {
                    mode_ = Mode::marks;
                    markChoice_ = 0;
                } else {
                    message_ = "no marks yet (m names one)";
                }
                break;
            case 'a': loopA_ = cursorRow_; break;
            case 'b': loopB_ = cursorRow_; break;
            case 'l':
                // The loop can only be switched with A strictly before B, the same condition
                // onPlayingRow needs.
                if (!loopA_ || !loopB_ || *loopA_ >= *loopB_) {
                    message_ = "set the loop's start (a) before its end (b) first";
                } else {
                    looping_ = !looping_;
                }
                break;
            case '?': message_ = helpText; break;
            case 'q': quit_ = true; break;
            case 27:
                anchor_.reset();
                message_.clear();
                break;
            default:
                // The typed digit or minus becomes the first character of the value prompt.
                if ((ch >= '0' && ch <= '9') || ch == '-') {
                    startPrompt(Mode::value);
                    input_ = static_cast<char>(ch);
                }
                break;
        }
    }

    // cursorRow_ is clamped to 0 or more, so the cast does not wrap.
    std::uint32_t row() const { return static_cast<std::uint32_t>(cursorRow_); }

    void startPrompt(Mode mode) {
        mode_ = mode;
        input_.clear();
        message_.clear();
    }

    void promptKey(int ch) {
        if (ch == 27) {
            mode_ = Mode::normal;
        } else if (ch == KEY_BACKSPACE || ch == 127 || ch == 8) {
            if (!input_.empty()) input_.pop_back();
        } else if (ch == '\n' || ch == '\r' || ch == KEY_ENTER) {
            // The mode is saved before being reset so finishPrompt knows which prompt ended; empty
            // input just closes it.
            const Mode mode = mode_;
            mode_ = Mode::normal;
            if (!input_.empty()) finishPrompt(mode);
        } else if (ch >= 32 && ch < 127 && input_.size() < 64) {
            input_ += static_cast<char>(ch);
        }
    }

    void finishPrompt(Mode mode) {
        if (mode == Mode::value) {
            char* end = nullptr;
            const long long v = std::strtoll(input_.c_str(), &end, 10);
            // Trailing characters and values outside int32 are rejected; "-" alone fails because
            // strtoll converts nothing and end stays on the '-'.
            if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) {
                message_ = "not a whole number from -2147483648 to 2147483647: " + input_;
                return;
            }
            edit([&](SyncDocument& d) { d.setKey(cursorTrack_, row(), static_cast<std::int32_t>(v)); });
        } else if (mode == Mode::go) {
            if (doc_) {
                // Mark names are tried first, so a mark named like a position wins over the
                // position.
                for (const SyncText::Mark& m : doc_->marks()) {
                    if (m.name == input_) {
                        moveTo(m.row, cursorTrack_);
                        return;
                    }
                }
            }
            std::string why;
            if (const std::optional<Position> p = Position::parse(input_, &why)) {
                moveTo(static_cast<long long>(p->row), cursorTrack_);
            } else {
                message_ = why + ", or a mark's name";
            }
        } else if (mode == Mode::markName) {
            edit([&](SyncDocument& d) { d.setMark(input_, row()); });
        }
    }

    void marksKey(int ch) {
        // doc_ is not null here: marks mode is entered only when the document has marks.
        const auto& marks = doc_->marks();
        if (marks.empty()) {
            mode_ = Mode::normal;
            return;
        }
        const int count = static_cast<int>(marks.size());
        if (ch == KEY_UP) {
            // Wraps around: with 3 marks, up from choice 0 goes to 2.
            markChoice_ = (markChoice_ + count - 1) % count;
        } else if (ch == KEY_DOWN) {
            markChoice_ = (markChoice_ + 1) % count;
        } else if (ch == '\n' || ch == '\r' || ch == KEY_ENTER) {
            mode_ = Mode::normal;
            moveTo(marks[static_cast<std::size_t>(markChoice_)].row, cursorTrack_);
        } else if (ch == KEY_DC || ch == 'x') {
            // The name is copied because the edit changes the list that marks refers to.
            const std::string name = marks[static_cast<std::size_t>(markChoice_)].name;
            edit([&](SyncDocument& d) { d.removeMark(name); });
            if (doc_->marks().empty()) mode_ = Mode::normal;
            // Keeps the choice on the last remaining mark after a removal at the end of the list.
            markChoice_ = std::min(markChoice_, static_cast<int>(doc_->marks().size()) - 1);
        } else if (ch == 27 || ch == '\'' || ch == 'q') {
            mode_ = Mode::normal;
        }
    }

    // ---- drawing ----

    void put(int y, int x, const std::string& text, attr_t attributes = A_NORMAL) {
        // Rows off screen and columns past the right edge are dropped; the text is cut to the
        // remaining width.
        if (y < 0 || y >= LINES || x >= COLS) return;
        attron(attributes);
        mvaddnstr(y, x, text.c_str(), COLS - x);
        attroff(attributes);
    }

    void draw() {
        erase();
        // At least one grid row and column, even on a very small terminal.
        const int gridRows = std::max(1, LINES - headerLines - footerLines);
        const int columns = std::max(1, (COLS - labelWidth) / cellWidth);
        // Keep the cursor in view, with some rows of context around it.
        const long long context = std::min<long long>(gridRows / 4, 8);
        if (cursorRow_ < topRow_ + context) topRow_ = cursorRow_ - context;
        if (cursorRow_ > topRow_ + gridRows - 1 - context) topRow_ = cursorRow_ - gridRows + 1 + context;
        // The top never goes so far down that rows past the last one would fill the grid.
        topRow_ = std::clamp<long long>(topRow_, 0, std::max<long long>(0, lastRow() - gridRows + 1));
        if (cursorTrack_ < leftTrack_) leftTrack_ = cursorTrack_;
        // Horizontal scrolling only moves when the cursor's track leaves the visible columns.
        if (cursorTrack_ >= leftTrack_ + columns) leftTrack_ = cursorTrack_ - columns + 1;

        drawTitle();
        if (doc_) {
            drawGrid(gridRows, columns);
        } else {
            put(headerLines + 1, 2, "The text cannot be read:", A_BOLD);
            put(headerLines + 2, 2, fault_);
            put(headerLines + 4, 2, "Fix it in a text editor: it is read again when it changes. q quits.");
        }
        drawStatus();
        drawMessage();
        if (mode_ == Mode::marks) drawMarks();
        refresh();
    }

    void drawTitle() {
        const long long r = cursorRow_;
        char seconds[32];
        // timing::rowToSeconds turns the row into seconds, shown with two decimals.
        std::snprintf(seconds, sizeof seconds, "%.2fs", timing::rowToSeconds(static_cast<double>(r)));
        std::string title = "velmora-tracker edit " + textPath_ + " -> " + filePath_ + "   row " + std::to_string(r) +
                            "  " + formatBarBeatRow(r) + "  " + seconds + "  " +
                            std::string(trackNames[static_cast<std::size_t>(cursorTrack_)]);
        if (doc_) {
            for (const SyncText::Mark& m : doc_->marks())
                if (m.row == r) title += "  mark " + m.name;
        }
        put(0, 0, title, A_BOLD);
    }

    void drawGrid(int gridRows, int columns) {
        put(1, 0, rightAligned("bar:beat:row", labelWidth - 1));
        for (int c = 0; c < columns && leftTrack_ + c < trackCount; ++c) {
            const int t = leftTrack_ + c;
            put(1, labelWidth + c * cellWidth, rightAligned(std::string(trackNames[static_cast<std::size_t>(t)]), cellWidth - 1),
                t == cursorTrack_ ? A_REVERSE | A_BOLD : A_BOLD);
        }
        for (int line = 0; line < gridRows; ++line) {
            const long long r = topRow_ + line;
            if (r > lastRow()) break;
            drawRow(headerLines + line, r, columns);
        }
    }

    void drawRow(int y, long long r, int columns) {
        const bool bar = r % timing::rowsPerBar == 0;
        const bool beat = r % timing::rowsPerBeat == 0;
        std::string label;
        // The label's columns are: show marker, loop marker, bar or beat line, bar:beat:row, mark
        // star.
        label += showReady_ && r == showRow_ ? '>' : ' ';
        char loop = ' ';
        if (loopA_ && r == *loopA_) loop = 'A';
        else if (loopB_ && r == *loopB_) loop = 'B';
        else if (loopA_ && loopB_ && r > *loopA_ && r < *loopB_) loop = '|';
        label += loop;
        label += bar ? '=' : beat ? '-' : ' ';
        label += rightAligned(formatBarBeatRow(r), 10);
        bool marked = false;
        for (const SyncText::Mark& m : doc_->marks()) marked = marked || m.row == r;
        label += marked ? '*' : ' ';
        put(y, 0, label, (bar ? A_BOLD : beat ? A_NORMAL : A_DIM) | (r == cursorRow_ ? A_REVERSE : A_NORMAL));
        // When looping is on, the loop marker is drawn again on top in the loop colour.
        if (looping_ && loop != ' ') put(y, 1, std::string(1, loop), A_BOLD | COLOR_PAIR(loopPair));

        for (int c = 0; c < columns && leftTrack_ + c < trackCount; ++c) {
            const int t = leftTrack_ + c;
            const SyncDocument::Cell cell = doc_->cell(t, static_cast<std::uint32_t>(r));
            std::string text;
            attr_t attributes = A_NORMAL;
            // A key shows its own value with '/' for a ramp or '_' for a step; other cells show
            // the baked value dimmed.
            if (cell.key) {
                text = rightAligned(std::to_string(cell.key->value), valueWidth) + (cell.key->ramp ? "/" : "_");
                attributes = A_BOLD;
            } else {
                text = rightAligned(valueText(cell.value), valueWidth) + " ";
                attributes = A_DIM;
            }
            const bool here = r == cursorRow_ && t == cursorTrack_;
            // While a value is typed, the cursor's cell shows the input instead of the stored
            // value.
            if (here && mode_ == Mode::value) text = rightAligned(input_ + "_", valueWidth) + " ";
            if (here) {
                attributes = A_REVERSE | A_BOLD;
            } else if (inBlock(t, r)) {
                attributes |= has_colors() ? COLOR_PAIR(blockPair) : A_STANDOUT;
            } else if (r == cursorRow_) {
                attributes |= A_UNDERLINE;
            }
            // Every bar's row is underlined except the cursor cell itself.
            if (bar && !here) attributes |= A_UNDERLINE;
            put(y, labelWidth + c * cellWidth, text, attributes);
        }
    }

    void drawStatus() {
        std::string s;
        if (!showFound_) {
            s = "show: not found";
        } else if (!showReady_) {
            s = "show: starting";
        } else {
            s = std::string("show: ") + (showPaused_ ? "paused" : "playing") + " row " + std::to_string(showRow_) + " (" +
                formatBarBeatRow(showRow_) + ")";
        }
        if (loopA_ || loopB_) {
            // '?' stands for a loop end that is not set yet.
            s += "  |  loop " + (loopA_ ? formatBarBeatRow(*loopA_) : std::string("?")) + " - " +
                 (loopB_ ? formatBarBeatRow(*loopB_) : std::string("?")) + (looping_ ? " on" : " off");
        }
        if (anchor_) {
            const SyncDocument::Block b = block();
            s += "  |  block " + std::to_string(b.lastTrack - b.firstTrack + 1) + " tracks x " +
                 std::to_string(b.lastRow - b.firstRow + 1) + " rows";
        }
        if (clip_) s += "  |  clip " + std::to_string(clip_->entries.size()) + " keys";
        s += "  |  ? help";
        put(LINES - 2, 0, s, A_REVERSE);
        const int used = static_cast<int>(s.size());
        // The reverse bar is padded out to the full width.
        if (used < COLS) put(LINES - 2, used, std::string(static_cast<std::size_t>(COLS - used), ' '), A_REVERSE);
    }

    void drawMessage() {
        const int y = LINES - 1;
        // An open prompt takes the bottom line before any fault or message.
        switch (mode_) {
            case Mode::value: put(y, 0, "value for " + std::string(trackNames[static_cast<std::size_t>(cursorTrack_)]) + " at " + formatBarBeatRow(cursorRow_) + ": " + input_ + "_   (Enter sets, Esc cancels)"); return;
            case Mode::go: put(y, 0, "go to (row 1920, bar 40: or 40:2:6, seconds 74.3s, or a mark): " + input_ + "_"); return;
            case Mode::markName: put(y, 0, "name of the mark at " + formatBarBeatRow(cursorRow_) + ": " + input_ + "_"); return;
            default: break;
        }
        // A fault is shown here only while a document exists; without one the grid area already
        // shows it.
        if (!fault_.empty() && doc_) {
            put(y, 0, "fault: " + fault_ + " (not saved over; fix the text)", COLOR_PAIR(faultPair) | A_BOLD);
        } else {
            put(y, 0, message_);
        }
    }

    void drawMarks() {
        const auto& marks = doc_->marks();
        const int top = headerLines + 1;
        put(top - 1, labelWidth, " marks: Enter goes, Del removes, Esc closes ", A_REVERSE);
        for (int i = 0; i < static_cast<int>(marks.size()) && top + i < LINES - footerLines; ++i) {
            const SyncText::Mark& m = marks[static_cast<std::size_t>(i)];
            // Names shorter than 16 are padded to 16; longer ones get one blank.
            std::string line = " " + m.name + std::string(m.name.size() < 16 ? 16 - m.name.size() : 1, ' ') +
                               rightAligned(formatBarBeatRow(m.row), 12) + " ";
            put(top + i, labelWidth, line, i == markChoice_ ? A_REVERSE | A_BOLD : A_STANDOUT);
        }
    }

    std::string textPath_;
    std::string filePath_;
    // Stays null while the text has never parsed.
    std::unique_ptr<SyncDocument> doc_;
    // Non-empty means the text on disk does not parse; edits are refused until it clears.
    std::string fault_;
    std::string message_;
    // Stamp of the text as last read or written by this editor.
    FileStamp stamp_;
    ShowLink link_;

    Mode mode_ = Mode::normal;
    std::string input_;
    int markChoice_ = 0;
    bool quit_ = false;

    long long cursorRow_ = 0;
    int cursorTrack_ = 0;
    long long topRow_ = 0;
    int leftTrack_ = 0;
    // Track and row where the block was started with v; empty means no block.
    std::optional<std::pair<int, long long>> anchor_;
    std::optional<SyncDocument::Clip> clip_;
    std::optional<long long> loopA_;
    std::optional<long long> loopB_;
    bool looping_ = false;

    bool showFound_ = false;
    bool showReady_ = false;
    bool showPaused_ = false;
    // −1 until the show reports a row, so no grid row carries the '>' marker.
    long long showRow_ = -1;
    int missedAnswers_ = 0;
    // Zero time points make the first status poll and file check run at once.
    Clock::time_point lastStatus_{};
    Clock::time_point lastFileCheck_{};
};

}  // namespace

int runEditor(const std::string& textPath, const std::string& filePath) {
    // These signals only set the flag, so the loop ends and endwin restores the terminal.
    std::signal(SIGTERM, onQuitSignal);
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGHUP, onQuitSignal);
    return Editor(textPath, filePath).run();
}
