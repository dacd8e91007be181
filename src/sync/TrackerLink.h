#pragma once

// The show's side of the tracker link: the playing row goes to the tracker's window each time
// its integer part changes. Without a tracker window nothing is sent and the window is looked
// for again next time. A tracker that does not answer within rowTimeoutMs misses the row, which
// is offered again on later frames; until it has answered, offering it costs no waiting.
class TrackerLink {
public:
    static constexpr unsigned rowTimeoutMs = 4;

    // intRow: the frame's row truncated toward zero.
    void notify(int intRow);
    // The last row the tracker was told; -1 before the first.
    int lastSentRow() const { return lastSentRow_; }

private:
    int lastSentRow_ = -1;
};
