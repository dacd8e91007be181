#pragma once

// The show's side of the tracker link: the playing row goes to the tracker's window each time
// its integer part changes. Without a tracker window nothing is sent and the window is looked
// for again next time.
class TrackerLink {
public:
    // intRow: the frame's row truncated toward zero.
    void notify(int intRow);
    // The last row the tracker was told; -1 before the first.
    int lastSentRow() const { return lastSentRow_; }

private:
    int lastSentRow_ = -1;
};
