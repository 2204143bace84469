/*
 * Compares the files a run would write with the files of the input and the mask by file identity
 * rather than by name. Every footage file is identified first into a map; then each output file in
 * the planned frame range is looked up in it, and the first hit refuses the run.
 */
#include "cli/output_guard.h"

#include <map>
#include <string>

#include "cli/file_identity.h"
#include "cli/footage_source.h"
#include "cli/frame_pattern.h"

namespace quivera {

namespace {

// Calls `found` with every file a name stands for: the files of a sequence (those with
// frame numbers from `first` to `last`), or the one file of a picture or a movie.
template <class Found>
bool ForEachFile(const std::string& path, bool footage, long long first, long long last,
                 Found found, std::string& error) {
    if (IsMovie(path) || !(footage ? NamesSequence(path) : HasFramePattern(path))) {
        found(path);
        return true;
    }
    return ListFrameFiles(
        path,
        [&](long long frame, const std::string& file) {
            if (frame >= first && frame <= last) found(file);
        },
        error);
}

}  // namespace

bool OutputSparesFootage(const Options& o, const FramePlan& plan, Failure& failure) {
    // The widest frame range, so every numbered file of the footage is taken, whatever its frame
    // numbers.
    constexpr long long kAll[2] = {-(1ll << 62), 1ll << 62};
    std::map<FileIdentity, std::string> footage;
    std::string error;
    for (const std::string* layer : {&o.input, &o.mask}) {
        if (layer->empty()) continue;
        const bool listed = ForEachFile(
            *layer, true, kAll[0], kAll[1],
            [&](const std::string& file) {
                FileIdentity identity;
                // A file that cannot be identified is skipped; emplace keeps the first name seen
                // for an identity.
                if (IdentifyFile(file, identity)) footage.emplace(identity, file);
            },
            error);
        if (!listed) return Fail(failure, ExitCode::kFootage, error);
    }
    std::string clash, victim;
    const bool listed = ForEachFile(
        o.output, false, plan.first, plan.first + plan.frames - 1,
        [&](const std::string& file) {
            FileIdentity identity;
            // Only the first clash is kept; files IdentifyFile cannot identify are passed over.
            if (!clash.empty() || !IdentifyFile(file, identity)) return;
            const auto found = footage.find(identity);
            if (found == footage.end()) return;
            clash = file;
            victim = found->second;
        },
        error);
    if (!listed) return Fail(failure, ExitCode::kFootage, error);
    if (clash.empty()) return true;
    return Fail(failure, ExitCode::kBadCommandLine,
                "the output " + clash + " is the footage " + victim +
                    " it would be rendered from: choose another --output");
}

}  // namespace quivera
