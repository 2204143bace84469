/*
 * Maps between a file-name pattern that holds a frame-number placeholder and the numbered names of
 * a sequence. Every function finds the placeholder through FindPlaceholder, so they agree on
 * prefix, suffix and padding width. FrameFileName spells a number into a name, and FrameOfName
 * accepts a name only when that spelling reproduces it. ListFrameFiles and FramesPresent use them
 * to scan the pattern's folder for the frames on disk.
 */
#include "cli/frame_pattern.h"

#include <filesystem>
#include <functional>
#include <system_error>

namespace quivera {

namespace {

// Where the frame number goes: [begin, end) of the pattern in the name, and its width.
struct Placeholder {
    // npos means no placeholder was found; callers test begin alone.
    std::size_t begin = std::string::npos;
    std::size_t end = 0;
    std::size_t width = 0;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The last '#' run or "%d" / "%0Nd", whichever ends later.
Placeholder FindPlaceholder(const std::string& path) {
    Placeholder found;
    const auto lastHash = path.find_last_of('#');
    if (lastHash != std::string::npos) {
        auto first = lastHash;
        while (first > 0 && path[first - 1] == '#') --first;
        // The run ends at the last '#' and reaches back over the '#'s before it: in "a.####.exr"
        // it spans four characters, width 4.
        found = Placeholder{first, lastHash + 1, lastHash + 1 - first};
    }
    // Every '%' is tried in turn, and a match replaces the one found so far only if it ends later.
    // In "a.%03d.##.exr" the '#' run wins with width 2. A 'd' at the very end of the name is
    // checked as if followed by '.', so it counts.
    for (auto percent = path.find('%'); percent != std::string::npos;
         percent = path.find('%', percent + 1)) {
        std::size_t at = percent + 1;
        std::size_t width = 1;
        if (at < path.size() && path[at] == '0') {
            std::size_t digits = ++at;
            while (at < path.size() && IsDigit(path[at])) ++at;
            // Only a '0' followed by one or two digits sets the width: "%04d" gives 4, while in
            // "%4d" the '4' sits where 'd' is expected, so it is no placeholder.
            if (at == digits || at - digits > 2) continue;  // "%0d" or an absurd width
            width = std::stoul(path.substr(digits, at - digits));
        }
        // "%d" followed by a letter is a word of the name ("50%dark"), not a number.
        if (at < path.size() && path[at] == 'd' &&
            !IsLetter(at + 1 < path.size() ? path[at + 1] : '.') &&
            (found.begin == std::string::npos || at + 1 > found.end))
            found = Placeholder{percent, at + 1, width};
    }
    return found;
}

#ifdef _WIN32
// On Windows, names are converted to and from UTF-8 explicitly, so the strings here are UTF-8 on
// both platforms.
std::filesystem::path ToPath(const std::string& utf8) {
    return std::filesystem::u8path(utf8);
}
std::string FromPath(const std::filesystem::path& path) {
    return path.u8string();
}
#else
std::filesystem::path ToPath(const std::string& utf8) {
    return std::filesystem::path(utf8);
}
std::string FromPath(const std::filesystem::path& path) {
    return path.string();
}
#endif

}  // namespace

bool HasFramePattern(const std::string& path) {
    return FindPlaceholder(path).begin != std::string::npos;
}

bool NamesSequence(const std::string& path) {
    std::error_code failed;
    // The error_code overload keeps a failed status check from throwing; a failure counts as "not
    // a regular file", so the name is then treated as a sequence.
    return HasFramePattern(path) && !std::filesystem::is_regular_file(ToPath(path), failed);
}

std::string FrameFileName(const std::string& pattern, long long frame) {
    const Placeholder p = FindPlaceholder(pattern);
    if (p.begin == std::string::npos) return pattern;
    // Negating in unsigned arithmetic gives the magnitude even for the lowest long long, whose
    // negation does not fit a long long.
    const unsigned long long magnitude =
        frame < 0 ? 0ull - static_cast<unsigned long long>(frame) : frame;
    std::string number = std::to_string(magnitude);
    if (number.size() < p.width) number.insert(0, p.width - number.size(), '0');
    // The sign goes before the padding: frame -7 in "####" becomes "-0007", and frame 12345 keeps
    // all five digits.
    if (frame < 0) number.insert(0, "-");
    return pattern.substr(0, p.begin) + number + pattern.substr(p.end);
}

bool FrameOfName(const std::string& pattern, const std::string& name, long long& frame) {
    const Placeholder p = FindPlaceholder(pattern);
    if (p.begin == std::string::npos) return false;
    const std::string prefix = pattern.substr(0, p.begin);
    const std::string suffix = pattern.substr(p.end);
    // The number part must be non-empty: the name must be longer than prefix and suffix together,
    // and must start and end with them.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix))
        return false;
    const std::string number =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // One leading '-' is allowed; a bare "-" leaves no digits and is rejected next.
    const std::size_t digits = number[0] == '-' ? 1 : 0;
    if (digits == number.size()) return false;
    for (std::size_t i = digits; i < number.size(); ++i)
        if (!IsDigit(number[i])) return false;
    // Up to 18 digits of value, however wide the padding ("####################").
    const auto significant = number.find_first_not_of('0', digits);
    // At most 18 significant digits keeps stoll in range, since every 18-digit number is below the
    // long long limit; an all-zero number has no significant digit and passes.
    if (significant != std::string::npos && number.size() - significant > 18) return false;
    const long long read = std::stoll(number);
    // Only the spelling the pattern gives that frame: shot.07.exr is not frame 7 of
    // shot.####.exr.
    if (FrameFileName(pattern, read) != name) return false;
    frame = read;
    return true;
}

bool ListFrameFiles(const std::string& pattern,
                    const std::function<void(long long frame, const std::string& path)>& found,
                    std::string& error) {
    error.clear();
    const Placeholder p = FindPlaceholder(pattern);
    if (p.begin == std::string::npos) return true;
    const auto slash = pattern.find_last_of("/\\");
    const std::size_t nameBegin = slash == std::string::npos ? 0 : slash + 1;
    // A placeholder in a folder's name would mean several folders; none are searched, and the
    // result is no frames and no error.
    if (p.begin < nameBegin) return true;  // the number is in a folder's name
    const std::string folder = pattern.substr(0, nameBegin);
    const std::string namePattern = pattern.substr(nameBegin);
    // A pattern without a folder lists the current directory, and found paths keep the folder text
    // exactly as written, separator included.
    const std::string listed = folder.empty() ? "." : folder;
    std::error_code failed;
    // Only this one folder is listed, not its subfolders. The loop stops at the first listing
    // error, after frames already found have been passed to found.
    for (std::filesystem::directory_iterator it(ToPath(listed), failed), end; !failed && it != end;
         it.increment(failed)) {
        const std::string name = FromPath(it->path().filename());
        long long frame = 0;
        if (FrameOfName(namePattern, name, frame)) found(frame, folder + name);
    }
    if (failed) {
        error = "cannot list the folder " + listed + " of the sequence " + pattern + ": " +
                failed.message();
        return false;
    }
    return true;
}

bool FramesPresent(const std::string& pattern, long long& first, long long& last,
                   std::string& error) {
    bool any = false;
    const bool listed = ListFrameFiles(
        pattern,
        [&](long long frame, const std::string&) {
            // The `any` flag lets the first match set both ends, so first and last need no
            // starting values.
            if (!any || frame < first) first = frame;
            if (!any || frame > last) last = frame;
            any = true;
        },
        error);
    return listed && any;
}

}  // namespace quivera
