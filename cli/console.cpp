/*
 * Writes the tool's messages and its redrawn progress bar to standard error, tracking in one
 * file-scope flag who left the current line without its end. Messages and the bar first end a line
 * that another writer left open, the bar then marks its own line as open, and Finish or the next
 * message ends it.
 */
#include "cli/console.h"

#include <cmath>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace quivera {

namespace {

// Who left the last line of standard error without its end. Only the main thread writes
// there, so this needs no lock.
enum class OpenLine { kNone, kOthers, kProgressBar };
// Starts as kNone, so the first message adds no blank line before itself.
OpenLine gOpenLine = OpenLine::kNone;

void EndOpenLine() {
    if (gOpenLine != OpenLine::kNone) std::fputc('\n', stderr);
    gOpenLine = OpenLine::kNone;
}

}  // namespace

void PrintMessage(const std::string& text) {
    EndOpenLine();
    std::fprintf(stderr, "quivera-render: %s\n", text.c_str());
    std::fflush(stderr);
}

void NoteLineLeftOpen() {
    gOpenLine = OpenLine::kOthers;
}

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(2) != 0;
#endif
}

void ProgressBar::Show(long long done, long long total, double seconds) {
    if (!shown_) return;
    // Only a line left open by others is ended here; the bar's own line is overwritten by the
    // carriage return at the start of the format.
    if (gOpenLine == OpenLine::kOthers) EndOpenLine();
    constexpr int kWidth = 30;
    // Integer division truncates: 7 of 20 frames gives 7 * 30 / 20 = 10 marks; a total of zero or
    // less draws a full bar.
    const int filled = total > 0 ? static_cast<int>(done * kWidth / total) : kWidth;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '-');
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    // Zero elapsed seconds gives 0 fps, and then 0:00 left instead of a division by zero.
    const long long left = fps > 0 ? std::llround(static_cast<double>(total - done) / fps) : 0;
    std::fprintf(stderr, "\r[%s] %lld/%lld frames  %.1f fps  %lld:%02lld left ", bar.c_str(), done,
                 total, fps, left / 60, left % 60);
    std::fflush(stderr);
    gOpenLine = OpenLine::kProgressBar;
}

void ProgressBar::Finish() {
    if (gOpenLine == OpenLine::kProgressBar) EndOpenLine();
}

}  // namespace quivera
