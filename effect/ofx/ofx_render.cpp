// A frame for an OpenFX host: its region of definition, the regions of the inputs it
// reads, its clip preferences, and the render itself.
//
// A render takes the source clip's region of definition as the compositing host's layer
// and does what the compositing host's smart render does with it: the layer's pixels in a
// top-down ARGB view, an output that grows beyond the layer by OutputGrowth when "Clip
// Bounds" is off (the layer centred in it), the downsample of the render scale, the
// parameters at the frame's time and the time in seconds. The whole output is rendered
// (the noise depends on the frame's size), then the host's render window is written.
#include <string>

#include "effect/ofx/ofx_effect.h"
#include "effect/ofx/ofx_frame.h"
#include "effect/ofx/ofx_pixels.h"
#include "effect/ofx/ofx_suites.h"
#include "effect/render/core/pixel_traits.h"
#include "effect/render/frame_context.h"
#include "effect/render/render_haze.h"
#include "effect_identity.h"

namespace quivera::ofx {

namespace {

bool Connected(ImageClipHandle clip) {
    return clip && ClipProps(clip).Int(kPropClipConnected, 0, 0) != 0;
}

// The clip's region of definition when it is one a frame can have.
bool ClipRegion(ImageClipHandle clip, Time time, RectD& region) {
    return clip && Suites().effects->clipGetRegionOfDefinition(clip, time, &region) == kStatOK &&
           IsUsableRegion(region);
}

double PixelAspectOf(ImageClipHandle clip) {
    const double par = ClipProps(clip).Double(kPropPixelAspectRatio, 0, 1);
    return par > 0 ? par : 1;
}

PointD RenderScaleOf(const Props& args) {
    return PointD{args.Double(kPropRenderScale, 0, 1), args.Double(kPropRenderScale, 1, 1)};
}

// An image fetched from a clip, released on every way out.
class FetchedImage {
public:
    FetchedImage(ImageClipHandle clip, Time time) {
        status_ =
            clip ? Suites().effects->clipGetImage(clip, time, nullptr, &image_) : kStatErrBadHandle;
        if (status_ == kStatOK && !image_) status_ = kStatFailed;
    }
    ~FetchedImage() {
        if (image_) Suites().effects->clipReleaseImage(image_);
    }
    FetchedImage(const FetchedImage&) = delete;
    FetchedImage& operator=(const FetchedImage&) = delete;

    Status status() const { return status_; }
    Props props() const { return Props(image_); }

private:
    PropertySetHandle image_ = nullptr;
    Status status_;
};

int BytesPerChannelOf(const std::string& depth) {
    if (depth == kBitDepthByte) return 1;
    if (depth == kBitDepthShort) return 2;
    if (depth == kBitDepthFloat) return 4;
    return 0;  // none, half or a depth of the future: not one the effect declared
}

Premultiplication PremultiplicationOf(const std::string& name) {
    if (name == kImagePreMultiplied) return Premultiplication::Premultiplied;
    if (name == kImageOpaque) return Premultiplication::Opaque;
    return Premultiplication::Straight;
}

// The image as its properties describe it; false when it is not one the effect can take
// (a depth or components it did not declare, rows it cannot address).
bool DescribeImage(const Props& p, bool alphaAllowed, HostImage& image) {
    image.data = p.Pointer(kPropImageData);
    image.bounds = RectI{p.Int(kPropImageBounds, 0), p.Int(kPropImageBounds, 1),
                         p.Int(kPropImageBounds, 2), p.Int(kPropImageBounds, 3)};
    image.rowBytes = p.Int(kPropImageRowBytes);
    image.bytesPerChannel = BytesPerChannelOf(p.String(kPropPixelDepth));
    const std::string components = p.String(kPropComponents);
    image.components = components == kComponentRGBA                    ? 4
                       : alphaAllowed && components == kComponentAlpha ? 1
                                                                       : 0;
    image.premultiplication = PremultiplicationOf(p.String(kPropPreMultiplication));
    return image.bytesPerChannel != 0 && image.components != 0 && IsAddressable(image);
}

// The frame's time in seconds: frames since the source clip's first, at its rate.
float SecondsOf(const Instance& instance, Time time) {
    const Props clip = ClipProps(instance.source);
    const Props effect = EffectProps(instance.effect);
    double rate = clip.Double(kPropFrameRate, 0, 0);
    if (!(rate > 0)) rate = effect.Double(kPropFrameRate, 0, 0);
    const double start = clip.Double(kPropFrameRange, 0, 0);
    return SecondsAt(time, start, rate);
}

// The layer in canonical coordinates: the source's region of definition, or the
// project's extent when the source has none a frame can hold (an infinite generator).
RectD LayerRegion(const Instance& instance, Time time) {
    RectD region{0, 0, 0, 0};
    if (ClipRegion(instance.source, time, region)) return region;
    const Props effect = EffectProps(instance.effect);
    const double x = effect.Double(kPropProjectOffset, 0, 0);
    const double y = effect.Double(kPropProjectOffset, 1, 0);
    return RectD{x, y, x + effect.Double(kPropProjectExtent, 0, 0),
                 y + effect.Double(kPropProjectExtent, 1, 0)};
}

ArgbImage BlankArgb(const RectI& area, int bytesPerChannel) {
    HostImage none;
    none.bytesPerChannel = bytesPerChannel;
    return ImportArea(none, area);
}

// Tells the user why the frame is missing, where the host shows messages.
Status RefuseImage(ImageEffectHandle effect, const char* clip) {
    if (const MessageSuiteV1* messages = Suites().messages)
        messages->message(effect, kMessageError, nullptr,
                          "%s: the %s clip's image is not one the effect renders (8-bit, 16-bit "
                          "or float RGBA, all clips in the output's depth)",
                          identity::kName, clip);
    return kStatErrImageFormat;
}

template <class Depth>
bool RenderDepth(const FrameContext& frame, const RenderSettings& settings, const ImageView& mask,
                 float seconds) {
    return RenderHaze<Depth>(frame, settings, mask, seconds);
}

}  // namespace

Status GetRegionOfDefinition(ImageEffectHandle effect, PropertySetHandle inArgs,
                             PropertySetHandle outArgs) {
    const Instance* instance = InstanceOf(effect);
    if (!instance || !inArgs || !outArgs) return kStatErrBadHandle;
    const Props in(inArgs);
    const Time time = in.Double(kPropTime);
    RectD source{0, 0, 0, 0};
    if (!ClipRegion(instance->source, time, source)) return kStatReplyDefault;
    const PointD scale = RenderScaleOf(in);
    const double par = PixelAspectOf(instance->source);
    const RenderSettings settings = ReadSettings(*instance, time, PointFrame{source, par, scale});
    const Growth growth = OutputGrowth(settings.distortionAmount, settings.clipBounds, scale);
    SetRectProperty(Props(outArgs), kPropRegionOfDefinition,
                    GrownRegion(source, growth, scale, par));
    return kStatOK;
}

Status GetRegionsOfInterest(ImageEffectHandle effect, PropertySetHandle inArgs,
                            PropertySetHandle outArgs) {
    const Instance* instance = InstanceOf(effect);
    if (!instance || !inArgs || !outArgs) return kStatErrBadHandle;
    const Time time = Props(inArgs).Double(kPropTime);
    // Every output pixel may read the layer anywhere (the noise moves pixels by up to the
    // distortion, the blur reads boxes around them, and the frame's geometry shapes the
    // noise), and the compositing host hands the effect whole layers: ask for them.
    const std::string prefix = kPropClipRegionOfInterestPrefix;
    RectD region{0, 0, 0, 0};
    if (ClipRegion(instance->source, time, region))
        SetRectProperty(Props(outArgs), (prefix + kClipSource).c_str(), region);
    if (Connected(instance->mask) && ClipRegion(instance->mask, time, region))
        SetRectProperty(Props(outArgs), (prefix + kClipMask).c_str(), region);
    return kStatOK;
}

Status GetClipPreferences(ImageEffectHandle effect, PropertySetHandle outArgs) {
    const Instance* instance = InstanceOf(effect);
    if (!instance || !outArgs) return kStatErrBadHandle;
    const Props out(outArgs);
    // The output is straight where the source is, else premultiplied: a grown border and
    // "Override Alpha" off make even an opaque source's output transparent in places.
    const bool straight =
        ClipProps(instance->source).String(kPropPreMultiplication) == kImageUnPreMultiplied;
    out.SetString(kPropPreMultiplication, straight ? kImageUnPreMultiplied : kImagePreMultiplied);
    out.SetInt(kPropFrameVarying, 1);  // the haze moves with time
    return kStatOK;
}

Status Render(ImageEffectHandle effect, PropertySetHandle inArgs) {
    const Instance* instance = InstanceOf(effect);
    if (!instance || !inArgs) return kStatErrBadHandle;
    const ImageEffectSuiteV1& suite = *Suites().effects;
    const Props in(inArgs);
    const Time time = in.Double(kPropTime);
    const PointD scale = RenderScaleOf(in);
    if (suite.abort(effect)) return kStatFailed;

    FetchedImage outputImage(instance->output, time);
    if (outputImage.status() != kStatOK) return outputImage.status();
    HostImage output;
    if (!DescribeImage(outputImage.props(), false, output)) return RefuseImage(effect, kClipOutput);

    // The source, in the output's depth: a clip of another depth was never declared.
    FetchedImage sourceImage(instance->source, time);
    if (sourceImage.status() != kStatOK) return sourceImage.status();
    HostImage source;
    if (!DescribeImage(sourceImage.props(), false, source) ||
        source.bytesPerChannel != output.bytesPerChannel)
        return RefuseImage(effect, kClipSource);

    const RectD layerRegion = LayerRegion(*instance, time);
    const double par = PixelAspectOf(instance->source);
    RectI layer = PixelRect(layerRegion, scale, par);
    if (IsEmpty(layer)) layer = source.bounds;
    const RenderSettings settings =
        ReadSettings(*instance, time, PointFrame{layerRegion, par, scale});
    const RectI area =
        Grown(layer, OutputGrowth(settings.distortionAmount, settings.clipBounds, scale));

    // The mask layer at its own size; an image the host cannot deliver for a connected
    // mask is transparent black, as the standard says of a missing image.
    ArgbImage mask;
    if (Connected(instance->mask)) {
        RectD maskRegion{0, 0, 0, 0};
        FetchedImage maskImage(instance->mask, time);
        HostImage maskPixels;
        if (maskImage.status() == kStatOK) {
            if (!DescribeImage(maskImage.props(), true, maskPixels) ||
                maskPixels.bytesPerChannel != output.bytesPerChannel)
                return RefuseImage(effect, kClipMask);
        } else if (maskImage.status() == kStatErrMemory) {
            return kStatErrMemory;
        } else {
            maskPixels.bytesPerChannel = output.bytesPerChannel;
        }
        RectI maskArea = ClipRegion(instance->mask, time, maskRegion)
                             ? PixelRect(maskRegion, scale, PixelAspectOf(instance->mask))
                             : maskPixels.bounds;
        mask = ImportArea(maskPixels, maskArea);
    }

    ArgbImage input = ImportArea(source, layer);
    ArgbImage rendered = BlankArgb(area, output.bytesPerChannel);
    FrameContext frame;
    frame.input = input.view;
    frame.output = rendered.view;
    frame.downsample_x_divisor = DownsampleDivisor(scale.x);
    frame.downsample_y_divisor = DownsampleDivisor(scale.y);
    // The output's top-left corner relative to the layer's, y downwards.
    frame.output_origin_x = area.x1 - layer.x1;
    frame.output_origin_y = layer.y2 - area.y2;
    frame.inverse_pixel_aspect = static_cast<float>(1.0 / par);
    frame.bytes_per_channel = static_cast<std::uint8_t>(output.bytesPerChannel);
    const float seconds = SecondsOf(*instance, time);
    if (suite.abort(effect)) return kStatFailed;

    bool done = true;
    if (!IsEmpty(area)) {
        switch (output.bytesPerChannel) {
            case 1:
                done = RenderDepth<Depth8>(frame, settings, mask.view, seconds);
                break;
            case 2:
                done = RenderDepth<Depth16>(frame, settings, mask.view, seconds);
                break;
            default:
                done = RenderDepth<DepthFloat>(frame, settings, mask.view, seconds);
                break;
        }
    }
    // A band that failed has written its crash report; the frame is not to be used.
    if (!done) return kStatFailed;
    if (suite.abort(effect)) return kStatFailed;

    RectI window{in.Int(kPropRenderWindow, 0), in.Int(kPropRenderWindow, 1),
                 in.Int(kPropRenderWindow, 2), in.Int(kPropRenderWindow, 3)};
    if (IsEmpty(window)) window = output.bounds;
    ExportArea(rendered.view, area, output, window);
    return kStatOK;
}

}  // namespace quivera::ofx
