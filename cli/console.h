// What quivera-render writes on standard error: its messages, each on a line of its own,
// and the progress bar, which redraws one line in place.
//
// Others write there too: the module prints its banner at global setup without a line
// end. Whoever leaves a line open says so, and the next message ends it first, so that
// no message of ours is glued to someone else's text. The line is not ended otherwise:
// standard error holds exactly what the module wrote when we have nothing to say.
#pragma once

#include <string>

namespace quivera {

// "quivera-render: <text>" on a line of its own.
void PrintMessage(const std::string& text);

// The module was given the chance to write to standard error (a command that may print).
void NoteLineLeftOpen();

// True when standard error is a terminal, where a progress bar makes sense.
bool StderrIsTerminal();

// Frames done, frames per second and time left, redrawn in place on standard error.
class ProgressBar {
public:
    explicit ProgressBar(bool shown) : shown_(shown) {}
    bool Shown() const { return shown_; }
    void Show(long long done, long long total, double seconds);
    // Ends the bar's line (after the last frame).
    void Finish();

private:
    bool shown_;
};

}  // namespace quivera
