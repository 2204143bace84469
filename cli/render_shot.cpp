#include "cli/render_shot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "cli/console.h"
#include "cli/footage_source.h"
#include "cli/frame_clock.h"
#include "cli/frame_pattern.h"
#include "cli/frame_threads.h"
#include "cli/image.h"
#include "cli/image_io.h"
#include "cli/interruption.h"
#include "cli/memory_limit.h"
#include "cli/movie_writer.h"
#include "cli/output_guard.h"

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

// A frame from its pre-render to its place in the output.
struct FrameInFlight {
    std::string number;  // as messages name it
    std::string file;    // where it goes
    std::shared_ptr<const HostWorld> input, mask;
    FrameRequest request;
    std::unique_ptr<HostFrame> frame;
    std::uint64_t bytes = 0;  // what it alone holds against --max-memory
    PendingFile written;      // pictures and sequences: written on its render thread
    Failure failure;          // of the part on its render thread
    std::future<void> rendered;
};

// The frames of a shot in flight: read, made into worlds and pre-rendered in order on
// this thread; rendered, and for pictures encoded and written under a temporary name, on
// up to --jobs threads at once; then moved into place (or fed to the movie) in order
// here. So a failure at frame k leaves every frame before k in place and none after it,
// whichever frame failed first in time, and is reported as a run of one frame at a time
// reports it.
class ShotRender {
public:
    ShotRender(Host& host, const Options& options) : host_(host), o_(options) {}
    ~ShotRender() {
        // Frames still queued after a failure are not rendered; running ones are waited
        // for, and their temporary files removed, when the threads and frames go.
        stopping_ = true;
    }

    bool Run(Failure& failure);

private:
    bool PrepareWorld(const Image& image, const std::string& path,
                      std::shared_ptr<const HostWorld>& made, std::uint64_t& held,
                      Failure& failure);
    bool Prepare(long long k, Image& picture, FrameInFlight& f, Failure& failure);
    void Launch(FrameInFlight& f);
    void RenderOnThread(FrameInFlight& f);
    bool FinishOldest(Failure& failure);
    // Finishes frames in flight until `bytes` more fit in --max-memory beside them.
    bool MakeRoom(std::uint64_t bytes, Failure& failure);

    Host& host_;
    const Options& o_;
    bool movie_ = false;
    int bytesPerChannel_ = 1;
    std::unique_ptr<FrameSource> input_, mask_;
    FramePlan plan_;
    std::unique_ptr<MovieWriter> writer_;
    // The pictures and pixel worlds held for the frame being prepared, by layer, as one
    // frame at a time holds them; what a still layer holds is held once for all frames.
    std::uint64_t heldInput_ = 0, heldMask_ = 0;
    std::shared_ptr<const HostWorld> inputWorld_, maskWorld_;
    std::uint64_t inFlightBytes_ = 0;  // what the frames in flight hold besides the stills
    std::uint64_t lastFrameBytes_ = 0;
    long long done_ = 0;
    std::chrono::steady_clock::time_point began_;
    ProgressBar progress_{false};
    std::atomic<bool> stopping_{false};
    // Declared before the threads, so that the threads end before the frames they use go.
    std::deque<std::unique_ptr<FrameInFlight>> inFlight_;
    std::unique_ptr<FrameThreads> threads_;
};

bool ShotRender::PrepareWorld(const Image& image, const std::string& path,
                              std::shared_ptr<const HostWorld>& made, std::uint64_t& held,
                              Failure& failure) {
    return RunStep(ExitCode::kFootage, "preparing " + path, failure, [&] {
        // A still's source keeps its picture beside the copy read for the frame, and the
        // full-size world and its downsampled copy exist side by side for a moment.
        std::uint64_t bytes = ~std::uint64_t{0};
        HostWorld::Bytes(image.width, image.height, bytesPerChannel_, 0, bytes);
        const std::uint64_t pictureBytes = std::uint64_t{image.rgba.size()} * sizeof(float);
        const std::uint64_t others = heldInput_ + heldMask_ - held;
        const std::uint64_t max = o_.maxMemory;
        if (bytes > max || pictureBytes > max ||
            2 * pictureBytes + 2 * bytes > max - std::min(others, max)) {
            return Fail(failure, ExitCode::kFootage,
                        path + ": " +
                            OverLimitText("making its pixel worlds",
                                          bytes > max || pictureBytes > max
                                              ? ~std::uint64_t{0}
                                              : others + 2 * pictureBytes + 2 * bytes,
                                          max));
        }
        std::unique_ptr<HostWorld> world =
            Downsample(*WorldFromImage(image, bytesPerChannel_), o_.downsampleX, o_.downsampleY);
        HostWorld::Bytes(world->Width(), world->Height(), bytesPerChannel_, 0, bytes);
        made = std::move(world);
        held = 2 * pictureBytes + bytes;
        return true;
    });
}

// Reads the frame's layers, makes their worlds and sends smart pre-render: everything of
// a frame that happens in order.
bool ShotRender::Prepare(long long k, Image& picture, FrameInFlight& f, Failure& failure) {
    const long long frame = plan_.Number(k);
    f.number = std::to_string(frame);
    f.file = movie_ ? o_.output : FrameFileName(o_.output, frame);
    // Stills are made into worlds once; footage frame by frame, a missing frame ending
    // the run with the frames before it written.
    if (k > 0 && !input_->IsStill() &&
        !ReadFrame(*input_, frame, "reading frame " + f.number + " of " + o_.input, picture,
                   failure))
        return false;
    if ((k == 0 || !input_->IsStill()) &&
        !PrepareWorld(picture, o_.input, inputWorld_, heldInput_, failure))
        return false;
    if (mask_ && (k == 0 || !mask_->IsStill())) {
        Image maskPicture;
        if (!ReadFrame(*mask_, frame, "reading frame " + f.number + " of " + o_.mask, maskPicture,
                       failure) ||
            !PrepareWorld(maskPicture, o_.mask, maskWorld_, heldMask_, failure))
            return false;
    }
    f.input = inputWorld_;
    f.mask = maskWorld_;
    FrameRequest& request = f.request;
    request.input = f.input.get();
    request.mask = f.mask.get();
    request.bitDepth = 8 * bytesPerChannel_;
    request.time = plan_.TimeOf(k);
    request.timeStep = plan_.clock.step;
    request.timeScale = plan_.clock.scale;
    request.downsampleX = o_.downsampleX;
    request.downsampleY = o_.downsampleY;
    request.pixelAspect = o_.pixelAspect;
    request.outputRowPadding = o_.rowPadding;
    // What the frame's layers leave of --max-memory bounds the output world it may ask for.
    request.maxOutputBytes = o_.maxMemory - std::min(heldInput_ + heldMask_, o_.maxMemory - 1);
    f.frame = std::make_unique<HostFrame>(host_, f.request);
    if (!RunStep(ExitCode::kEffectFailed, "frame " + f.number, failure, [&] {
            f.frame->PreRender();
            return true;
        }))
        return false;
    const FrameResult& result = f.frame->Result();
    if (!result.outputRefused.empty())
        return Fail(failure, ExitCode::kFootage,
                    "frame " + f.number + ": " + result.outputRefused + " (see --max-memory); " +
                        f.file + " not written");
    if (result.preRender != PF_Err_NONE)
        return Fail(failure, ExitCode::kEffectFailed,
                    "frame " + f.number + ": the effect returned error " +
                        std::to_string(result.preRender) + "; " + f.file + " not written");
    f.bytes = (input_->IsStill() ? 0 : heldInput_) + (mask_ && !mask_->IsStill() ? heldMask_ : 0) +
              f.frame->OutputBytes();
    return true;
}

void ShotRender::RenderOnThread(FrameInFlight& f) {
    if (stopping_) return;
    if (!RunStep(ExitCode::kEffectFailed, "frame " + f.number, f.failure, [&] {
            f.frame->Render();
            return true;
        }))
        return;
    FrameResult& result = f.frame->Result();
    if (movie_ || result.render != PF_Err_NONE) return;
    RunStep(ExitCode::kFootage, "writing " + f.file, f.failure, [&] {
        std::string error;
        return f.written.Write(f.file, *result.output, error) ||
               Fail(f.failure, ExitCode::kFootage, error);
    });
    result.output.reset();  // its bytes are in the file now
}

void ShotRender::Launch(FrameInFlight& f) {
    inFlightBytes_ += f.bytes;
    f.rendered = threads_->Post([this, &f] { RenderOnThread(f); });
}

bool ShotRender::FinishOldest(Failure& failure) {
    const std::unique_ptr<FrameInFlight> f = std::move(inFlight_.front());
    inFlight_.pop_front();
    f->rendered.wait();
    inFlightBytes_ -= f->bytes;
    if (f->failure.code != ExitCode::kSuccess) {
        failure = f->failure;
        return false;
    }
    const FrameResult& result = f->frame->Result();
    if (result.render != PF_Err_NONE)
        return Fail(failure, ExitCode::kEffectFailed,
                    "frame " + f->number + ": the effect returned error " +
                        std::to_string(result.render) + "; " + f->file + " not written");
    if (!RunStep(ExitCode::kFootage, "writing " + f->file, failure, [&] {
            std::string error;
            return (movie_ ? writer_->Add(*result.output, error) : f->written.Commit(error)) ||
                   Fail(failure, ExitCode::kFootage, error);
        }))
        return false;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began_;
    progress_.Show(++done_, plan_.frames, elapsed.count());
    return true;
}

bool ShotRender::MakeRoom(std::uint64_t bytes, Failure& failure) {
    const std::uint64_t stills =
        (input_->IsStill() ? heldInput_ : 0) + (mask_ && mask_->IsStill() ? heldMask_ : 0);
    while (!inFlight_.empty() && stills + inFlightBytes_ + bytes > o_.maxMemory)
        if (!FinishOldest(failure)) return false;
    return true;
}

bool ShotRender::Run(Failure& failure) {
    std::string error;
    movie_ = IsMovie(o_.output);
    if (movie_ ? !MovieWriter::CanWrite(o_.output, error) : !CanWrite(o_.output, error))
        return Fail(failure, ExitCode::kFootage, error);
    if (movie_ && !MovieWriter::CheckSettings(o_.output, o_.movie, error))
        return Fail(failure, ExitCode::kBadCommandLine, error);
    if (!OpenFootage(o_.input, o_.maxMemory, input_, failure)) return false;
    if (!o_.mask.empty() && !OpenFootage(o_.mask, o_.maxMemory, mask_, failure)) return false;
    if (!PlanFrames(o_, *input_, plan_, failure)) return false;
    if (!OutputSparesFootage(o_, plan_, failure)) return false;

    host_.SetMaskParamIndex(host_.Params().Find("Layer Mask"));
    for (HostCheckout c : o_.refused) host_.RefuseCheckout(c);
    for (HostCheckout c : o_.omitted) host_.OmitPixels(c);

    progress_ = ProgressBar(plan_.frames > 1 && !o_.quiet && StderrIsTerminal());
    Image picture;
    if (!ReadFrame(*input_, plan_.first, "reading " + o_.input, picture, failure)) return false;
    bytesPerChannel_ = (o_.depth ? o_.depth : picture.bits) / 8;
    if (movie_)
        writer_ = std::make_unique<MovieWriter>(
            o_.output, MovieSettings{o_.movie.codec, o_.movie.crf, plan_.rate});
    const int jobs = static_cast<int>(std::min<long long>(o_.jobs, plan_.frames));
    threads_ = std::make_unique<FrameThreads>(jobs > 1 ? jobs : 0);

    began_ = std::chrono::steady_clock::now();
    for (long long k = 0; k < plan_.frames; ++k) {
        if (Interrupted())
            return Fail(failure, ExitCode::kInterrupted,
                        "interrupted: " + o_.output + " not finished");
        // Room for a frame like the last one before its pictures are read.
        if (!MakeRoom(lastFrameBytes_, failure)) return false;
        std::unique_ptr<FrameInFlight> f;
        Failure failed;
        if (!RunStep(ExitCode::kEffectFailed, "the effect", failed, [&] {
                f = std::make_unique<FrameInFlight>();
                return Prepare(k, picture, *f, failed);
            })) {
            // The frames before this one come first, and so would their failures.
            while (!inFlight_.empty())
                if (!FinishOldest(failure)) return false;
            failure = failed;
            return false;
        }
        lastFrameBytes_ = f->bytes;
        if (!MakeRoom(f->bytes, failure)) return false;
        inFlight_.push_back(std::move(f));
        Launch(*inFlight_.back());
        if (static_cast<int>(inFlight_.size()) >= jobs && !FinishOldest(failure)) return false;
    }
    while (!inFlight_.empty())
        if (!FinishOldest(failure)) return false;
    if (writer_ && !writer_->Finish(error)) return Fail(failure, ExitCode::kFootage, error);
    progress_.Finish();
    // Footage damaged at its end gave fewer frames than it should have: what it gave is
    // written, but the run is no success.
    const long long lastRendered = plan_.Number(plan_.frames - 1);
    for (const auto& [layer, path] :
         {std::pair{input_.get(), &o_.input}, {mask_.get(), &o_.mask}}) {
        long long first = 0, last = 0;
        if (layer && !layer->Damage().empty() && layer->Range(first, last) && lastRendered >= last)
            return Fail(failure, ExitCode::kFootage,
                        *path + " ends early, after frame " + std::to_string(last) + " (" +
                            layer->Damage() + "): the frames up to it are written");
    }
    return true;
}

}  // namespace

bool RenderShot(Host& host, const Options& options, Failure& failure) {
    ShotRender shot(host, options);
    return shot.Run(failure);
}

}  // namespace quivera
