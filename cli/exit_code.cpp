/*
 * Builds the manual's exit-code paragraph from one table that pairs each code with its meaning.
 * The entries are joined into one sentence and wrapped greedily at spaces to the manual's width.
 */
#include "cli/exit_code.h"

#include <cstddef>

namespace quivera {

namespace {

struct ExitCodeMeaning {
    ExitCode code;
    const char* meaning;
};

// Entries print in this order; each one is followed by ";" except the last, which gets ".".
constexpr ExitCodeMeaning kMeanings[] = {
    {ExitCode::kSuccess, "success"},
    {ExitCode::kEffectFailed, "the effect failed a command"},
    {ExitCode::kBadCommandLine, "bad command line or parameter value"},
    {ExitCode::kModuleRefused,
     "the plug-in module cannot be loaded or is refused (on Windows it needs a property list "
     "in the host's format, and its answers at global and parameter setup must agree with it)"},
    {ExitCode::kFootage,
     "an image or movie cannot be read or written (a missing frame of a sequence included: "
     "the message names the file), or needs more memory than --max-memory allows"},
    {ExitCode::kInterrupted,
     "interrupted by Ctrl-C (on Linux the tool ends by the signal it received, SIGINT, SIGTERM "
     "or SIGHUP), after removing its temporary files: the frames finished before stay"},
};

constexpr std::size_t kManualWidth = 86;

// Greedy wrapping at spaces; a word longer than the width keeps its own line.
std::string Wrap(const std::string& text, std::size_t width) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        // A line breaks before a word only when it already holds something, so an overlong word
        // stands alone. With width 10, "ab cdefgh ij" puts "ab cdefgh" (9 characters) on the first
        // line, because 2 + 1 + 6 fits, and moves "ij" to the next line, because 9 + 1 + 2 = 12
        // does not fit.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // When the last word has no space after it, end is the text's size, so at moves past the
        // end and the loop stops.
        at = end + 1;
    }
    // Flushes the last partial line; empty text gives an empty result.
    if (!line.empty()) out += line + '\n';
    return out;
}

}  // namespace

std::string ExitCodeHelp() {
    std::string text = "Exit codes:";
    for (std::size_t i = 0; i < std::size(kMeanings); ++i) {
        // Gives text such as "Exit codes: 0 success; 1 the effect failed a command; ..." as one
        // string before wrapping.
        text += ' ' + std::to_string(ToInt(kMeanings[i].code)) + ' ' + kMeanings[i].meaning;
        text += i + 1 < std::size(kMeanings) ? ";" : ".";
    }
    return Wrap(text, kManualWidth);
}

}  // namespace quivera
