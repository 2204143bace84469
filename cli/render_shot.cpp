#include "cli/render_shot.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "cli/console.h"
#include "cli/footage_source.h"
#include "cli/frame_clock.h"
#include "cli/frame_pattern.h"
#include "cli/image.h"
#include "cli/image_io.h"
#include "cli/memory_limit.h"
#include "cli/movie_writer.h"

namespace quivera {

namespace {

// Opens a layer's footage.
bool OpenFootage(const std::string& path, std::uint64_t maxMemory,
                 std::unique_ptr<FrameSource>& source, Failure& failure) {
    return RunStep(ExitCode::kFootage, "reading " + path, failure, [&] {
        std::string error;
        source = FrameSource::Open(path, error, maxMemory);
        return source ? true : Fail(failure, ExitCode::kFootage, error);
    });
}

bool ReadFrame(FrameSource& source, long long frame, const std::string& what, Image& picture,
               Failure& failure) {
    return RunStep(ExitCode::kFootage, what, failure, [&] {
        std::string error;
        return source.Read(frame, picture, error) || Fail(failure, ExitCode::kFootage, error);
    });
}

}  // namespace

bool RenderShot(Host& host, const Options& o, Failure& failure) {
    std::string error;
    const bool movie = IsMovie(o.output);
    if (movie ? !MovieWriter::CanWrite(o.output, error) : !CanWrite(o.output, error))
        return Fail(failure, ExitCode::kFootage, error);
    if (movie && !MovieWriter::CheckSettings(o.output, o.movie, error))
        return Fail(failure, ExitCode::kBadCommandLine, error);
    std::unique_ptr<FrameSource> input, mask;
    if (!OpenFootage(o.input, o.maxMemory, input, failure)) return false;
    if (!o.mask.empty() && !OpenFootage(o.mask, o.maxMemory, mask, failure)) return false;

    FramePlan plan;
    if (!PlanFrames(o, *input, plan, failure)) return false;

    host.SetMaskParamIndex(host.Params().Find("Layer Mask"));
    for (HostCheckout c : o.refused) host.RefuseCheckout(c);
    for (HostCheckout c : o.omitted) host.OmitPixels(c);

    ProgressBar progress(plan.frames > 1 && !o.quiet && StderrIsTerminal());
    Image picture;
    if (!ReadFrame(*input, plan.first, "reading " + o.input, picture, failure)) return false;
    const int bits = o.depth ? o.depth : picture.bits;
    const int bytesPerChannel = bits / 8;
    // The pictures and pixel worlds held for a frame count against --max-memory; what is
    // left bounds the output world the effect may ask for.
    std::uint64_t heldInput = 0, heldMask = 0;
    auto worldOf = [&](const Image& image, const std::string& path,
                       std::unique_ptr<HostWorld>& made, std::uint64_t& held) {
        return RunStep(ExitCode::kFootage, "preparing " + path, failure, [&] {
            // A still's source keeps its picture beside the copy read for the frame, and the
            // full-size world and its downsampled copy exist side by side for a moment.
            std::uint64_t bytes = ~std::uint64_t{0};
            HostWorld::Bytes(image.width, image.height, bytesPerChannel, 0, bytes);
            const std::uint64_t pictureBytes = std::uint64_t{image.rgba.size()} * sizeof(float);
            const std::uint64_t others = heldInput + heldMask - held;
            if (bytes > o.maxMemory || pictureBytes > o.maxMemory ||
                2 * pictureBytes + 2 * bytes > o.maxMemory - std::min(others, o.maxMemory)) {
                return Fail(failure, ExitCode::kFootage,
                            path + ": " +
                                OverLimitText("making its pixel worlds",
                                              bytes > o.maxMemory || pictureBytes > o.maxMemory
                                                  ? ~std::uint64_t{0}
                                                  : others + 2 * pictureBytes + 2 * bytes,
                                              o.maxMemory));
            }
            made =
                Downsample(*WorldFromImage(image, bytesPerChannel), o.downsampleX, o.downsampleY);
            HostWorld::Bytes(made->Width(), made->Height(), bytesPerChannel, 0, bytes);
            held = 2 * pictureBytes + bytes;
            return true;
        });
    };
    std::unique_ptr<MovieWriter> writer;
    if (movie)
        writer = std::make_unique<MovieWriter>(
            o.output, MovieSettings{o.movie.codec, o.movie.crf, plan.rate});
    std::unique_ptr<HostWorld> inputWorld, maskWorld;
    const auto began = std::chrono::steady_clock::now();
    for (long long k = 0; k < plan.frames; ++k) {
        const long long frame = plan.Number(k);
        const std::string number = std::to_string(frame);
        // Stills are made into worlds once; footage frame by frame, a missing frame ending
        // the run with the frames before it written.
        if (k > 0 && !input->IsStill() &&
            !ReadFrame(*input, frame, "reading frame " + number + " of " + o.input, picture,
                       failure))
            return false;
        if ((k == 0 || !input->IsStill()) && !worldOf(picture, o.input, inputWorld, heldInput))
            return false;
        if (mask && (k == 0 || !mask->IsStill())) {
            Image maskPicture;
            if (!ReadFrame(*mask, frame, "reading frame " + number + " of " + o.mask, maskPicture,
                           failure) ||
                !worldOf(maskPicture, o.mask, maskWorld, heldMask))
                return false;
        }
        FrameRequest request;
        request.input = inputWorld.get();
        request.mask = maskWorld.get();
        request.bitDepth = bits;
        request.time = plan.TimeOf(k);
        request.timeStep = plan.clock.step;
        request.timeScale = plan.clock.scale;
        request.downsampleX = o.downsampleX;
        request.downsampleY = o.downsampleY;
        request.pixelAspect = o.pixelAspect;
        request.outputRowPadding = o.rowPadding;
        request.maxOutputBytes = o.maxMemory - std::min(heldInput + heldMask, o.maxMemory - 1);
        FrameResult result;
        if (!RunStep(ExitCode::kEffectFailed, "frame " + number, failure, [&] {
                result = host.RenderFrame(request);
                return true;
            }))
            return false;
        const std::string file = movie ? o.output : FrameFileName(o.output, frame);
        if (!result.outputRefused.empty())
            return Fail(failure, ExitCode::kFootage,
                        "frame " + number + ": " + result.outputRefused + " (see --max-memory); " +
                            file + " not written");
        if (result.preRender != PF_Err_NONE || result.render != PF_Err_NONE)
            return Fail(failure, ExitCode::kEffectFailed,
                        "frame " + number + ": the effect returned error " +
                            std::to_string(result.preRender ? result.preRender : result.render) +
                            "; " + file + " not written");
        if (!RunStep(ExitCode::kFootage, "writing " + file, failure, [&] {
                return (movie ? writer->Add(*result.output, error)
                              : WriteWorld(file, *result.output, error)) ||
                       Fail(failure, ExitCode::kFootage, error);
            }))
            return false;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
        progress.Show(k + 1, plan.frames, elapsed.count());
    }
    if (writer && !writer->Finish(error)) return Fail(failure, ExitCode::kFootage, error);
    progress.Finish();
    return true;
}

}  // namespace quivera
