/*
 * Turns values into the forms the OpenFX tests compare: text parameter values into TestHost
 * parameter calls, image-file pixels into Pictures at an OpenFX depth, straight pictures into
 * premultiplied ones, and OpenFX output pictures into HostWorld rows. SetParamText finds the
 * parameter by display name in kParamTable, parses the text by its kind and hands the value to
 * TestHost::SetParam. The picture functions each build a new object and leave their input
 * untouched.
 */
#include "tests/ofx/ofx_test_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "effect/ofx/ofx_effect.h"
#include "effect/params/param_table.h"

namespace quivera::ofx_test {

namespace {

bool ParseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text, so "1.5x" and an empty text both fail; a finite check
    // also rejects "inf" and "nan", which strtod accepts.
    return !text.empty() && end && *end == '\0' && std::isfinite(value);
}

}  // namespace

bool SetParamText(TestHost& host, Effect* instance, const std::string& displayName,
                  const std::string& text, const RectD& layer, double par, std::string& error) {
    const ParamSpec* entry = nullptr;
    // The loop does not stop at a match, so if two entries share a display name the last one wins.
    for (const ParamSpec& p : kParamTable)
        if (displayName == p.name) entry = &p;
    // Entries that carry no value are reported exactly like unknown names.
    if (!entry || !CarriesValue(*entry)) {
        error = "no parameter " + displayName;
        return false;
    }
    // The host knows parameters by script name, not by display name.
    const std::string name = ofx::ScriptName(entry->name);
    double v = 0;
    switch (entry->kind) {
        case ParamKind::FloatSlider:
        case ParamKind::Angle:
            // A failed parse breaks out to the shared "bad value" error at the end.
            if (!ParseNumber(text, v)) break;
            host.SetParam(instance, name, {v});
            return true;
        case ParamKind::Checkbox:
            if (text != "on" && text != "off") break;
            host.SetParam(instance, name, {text == "on" ? 1.0 : 0.0});
            return true;
        case ParamKind::Popup: {
            const std::string choices = entry->choices;
            int index = 0;
            // Walks the '|'-separated choices with index counting from 0: for "Soft|Hard" and text
            // "Hard", the first segment is "Soft" (bar 4), then begin 5 finds no bar and substr(5,
            // npos) gives "Hard" at index 1.
            for (std::size_t begin = 0;; ++index) {
                const std::size_t bar = choices.find('|', begin);
                if (choices.substr(begin, bar == std::string::npos ? bar : bar - begin) == text) {
                    host.SetParam(instance, name, {static_cast<double>(index)});
                    return true;
                }
                if (bar == std::string::npos) break;
                begin = bar + 1;
            }
            // Falls back to the choice's number counted from 1, so "2" stores index 1 once it is
            // checked against the choice count.
            if (ParseNumber(text, v) && v >= 1 && v <= ChoiceCount(*entry)) {
                host.SetParam(instance, name, {v - 1});
                return true;
            }
            break;
        }
        case ParamKind::Point: {
            const std::size_t comma = text.find(',');
            double x = 0, y = 0;
            if (comma == std::string::npos || !ParseNumber(text.substr(0, comma), x) ||
                !ParseNumber(text.substr(comma + 1), y))
                break;
            // x is scaled by the pixel aspect and added to the layer's left edge, while y is
            // subtracted from its top because canonical y grows upward: layer x1 0, y2 1080, par 2
            // and "10,20" give {20, 1060}.
            host.SetParam(instance, name, {layer.x1 + x * par, layer.y2 - y});
            return true;
        }
        default:
            break;
    }
    error = "bad value " + text + " for " + displayName;
    return false;
}

std::shared_ptr<Picture> PictureFromImage(const Image& image, int bytesPerChannel) {
    auto picture = std::make_shared<Picture>();
    picture->width = image.width;
    picture->height = image.height;
    picture->bytesPerChannel = bytesPerChannel;
    picture->bytes.resize(picture->RowBytes() * static_cast<std::size_t>(image.height));
    // The scale is used only for float output, where 8-bit 255 becomes 1.0 and 16-bit 65535
    // becomes 1.0.
    const float scale = image.bits == 8 ? 255.0f : image.bits == 16 ? 65535.0f : 1.0f;
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        const float v = image.rgba[i];
        std::uint8_t* at = picture->bytes.data() + i * static_cast<std::size_t>(bytesPerChannel);
        if (bytesPerChannel == 4) {
            const float f = v / scale;
            std::memcpy(at, &f, 4);
        } else if (bytesPerChannel == 2) {
            // Integer depths cast the file value as it is, so it keeps the file's own range
            // instead of being rescaled.
            const auto s = static_cast<std::uint16_t>(v);
            std::memcpy(at, &s, 2);
        } else {
            *at = static_cast<std::uint8_t>(v);
        }
    }
    return picture;
}

std::shared_ptr<Picture> Premultiplied(const Picture& picture) {
    auto out = std::make_shared<Picture>(picture);
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    for (std::size_t p = 0; p < pixels; ++p) {
        std::uint8_t* px = out->bytes.data() + p * picture.PixelBytes();
        if (picture.bytesPerChannel == 1) {
            // Adding 127 rounds to nearest: c 200 and a 128 give (25600 + 127) / 255 = 100.
            for (int c = 0; c < 3; ++c)
                px[c] = static_cast<std::uint8_t>((px[c] * px[3] + 127) / 255);
        } else if (picture.bytesPerChannel == 2) {
            std::uint16_t v[4];
            std::memcpy(v, px, sizeof v);
            for (int c = 0; c < 3; ++c)
                v[c] = static_cast<std::uint16_t>((std::uint32_t{v[c]} * v[3] + 32767) / 65535);
            std::memcpy(px, v, sizeof v);
        } else {
            float v[4];
            std::memcpy(v, px, sizeof v);
            // Float premultiplies exactly, with no rounding step.
            for (int c = 0; c < 3; ++c) v[c] *= v[3];
            std::memcpy(px, v, sizeof v);
        }
    }
    return out;
}

std::unique_ptr<HostWorld> WorldFromPicture(const Picture& picture, int originX, int originY) {
    auto world =
        std::make_unique<HostWorld>(picture.width, picture.height, picture.bytesPerChannel);
    // The world records its origin so its pixels stay placed in the frame.
    world->SetOrigin(originX, originY);
    const int bpc = picture.bytesPerChannel;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* from = picture.TopRow(y);
        std::uint8_t* to = world->Row(y);
        for (int x = 0; x < picture.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                // RGBA to ARGB.
                const std::uint8_t* src = from + (static_cast<std::size_t>(x) * 4 + c) * bpc;
                // Channel c moves to slot (c + 1) % 4, so R, G and B land in slots 1 to 3 and A in
                // slot 0.
                std::uint8_t* dst = to + (static_cast<std::size_t>(x) * 4 + (c + 1) % 4) * bpc;
                if (bpc == 2) {
                    std::uint16_t f;
                    std::memcpy(&f, src, 2);
                    // Rescales 0..65535 to 0..32768 with rounding: 65535 maps to 32768 and 1 maps
                    // to 1. The arithmetic is unsigned and 65535 * 32768 + 32767 fits.
                    const auto w = static_cast<std::uint16_t>((f * 32768u + 32767u) / 65535u);
                    std::memcpy(dst, &w, 2);
                } else {
                    // 8-bit and float channels are copied byte for byte, so float keeps its own
                    // range.
                    std::memcpy(dst, src, static_cast<std::size_t>(bpc));
                }
            }
        }
    }
    return world;
}

}  // namespace quivera::ofx_test
