// SPDX-License-Identifier: MIT
#include "GStreamer/GStreamerCameraModes.h"

#include <algorithm>
#include <tuple>

namespace GStreamerCameraModes {

namespace {

/// Sizes tried inside a camera's size range, from small to large.
constexpr int commonSizes[][2] = {{160, 120}, {320, 180}, {320, 240},  {424, 240},  {640, 360},  {640, 480},
                                  {800, 600}, {960, 540}, {1024, 768}, {1280, 720}, {1920, 1080}};

struct Rate {
    int numerator = 0;
    int denominator = 1;
    double value() const { return denominator ? double(numerator) / denominator : 0.0; }
};

constexpr double preferredRate = 30.0;

/// Which of two rates a camera should be asked for: the higher one up to 30 per second, else the
/// lower one above that (a higher rate costs decoding work the preview does not need).
bool better(const Rate &candidate, const Rate &current)
{
    if (current.numerator <= 0)
        return candidate.numerator > 0;
    const bool candidateFits = candidate.value() <= preferredRate + 0.01;
    const bool currentFits = current.value() <= preferredRate + 0.01;
    if (candidateFits != currentFits)
        return candidateFits;
    return candidateFits ? candidate.value() > current.value() : candidate.value() < current.value();
}

/// The rate to ask for among what a framerate field allows; 0/1 when it allows none.
Rate pickRate(const GValue *value)
{
    Rate best;
    if (!value)
        return best;
    if (GST_VALUE_HOLDS_FRACTION(value))
        return {gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value)};
    if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        const Rate low = pickRate(gst_value_get_fraction_range_min(value));
        const Rate high = pickRate(gst_value_get_fraction_range_max(value));
        if (low.value() <= preferredRate && high.value() >= preferredRate)
            return {30, 1};
        return better(high, low) ? high : low;
    }
    if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint index = 0; index < gst_value_list_get_size(value); ++index) {
            const Rate candidate = pickRate(gst_value_list_get_value(value, index));
            if (better(candidate, best))
                best = candidate;
        }
    }
    return best;
}

/// Whether an integer field allows value: a fixed number, a range (with its step), or a list.
bool allows(const GValue *field, int value)
{
    if (!field)
        return false;
    if (G_VALUE_HOLDS_INT(field))
        return g_value_get_int(field) == value;
    if (GST_VALUE_HOLDS_INT_RANGE(field)) {
        const int minimum = gst_value_get_int_range_min(field);
        const int step = std::max(1, gst_value_get_int_range_step(field));
        return value >= minimum && value <= gst_value_get_int_range_max(field) && (value - minimum) % step == 0;
    }
    if (GST_VALUE_HOLDS_LIST(field)) {
        for (guint index = 0; index < gst_value_list_get_size(field); ++index) {
            if (allows(gst_value_list_get_value(field, index), value))
                return true;
        }
    }
    return false;
}

/// The fixed numbers a field lists (one, or a list of them); none for ranges.
QList<int> fixedIntegers(const GValue *field)
{
    QList<int> result;
    if (!field)
        return result;
    if (G_VALUE_HOLDS_INT(field)) {
        result.append(g_value_get_int(field));
    } else if (GST_VALUE_HOLDS_LIST(field)) {
        for (guint index = 0; index < gst_value_list_get_size(field); ++index)
            result.append(fixedIntegers(gst_value_list_get_value(field, index)));
    }
    return result;
}

/// The sizes a structure allows: every pair of its fixed widths and heights, or, where either is a
/// range, the common sizes that both fields allow.
QList<std::pair<int, int>> sizes(const GstStructure *structure)
{
    const GValue *widthField = gst_structure_get_value(structure, "width");
    const GValue *heightField = gst_structure_get_value(structure, "height");
    QList<std::pair<int, int>> result;
    const QList<int> widths = fixedIntegers(widthField);
    const QList<int> heights = fixedIntegers(heightField);
    const bool anyRange = GST_VALUE_HOLDS_INT_RANGE(widthField) || GST_VALUE_HOLDS_INT_RANGE(heightField);
    if (!anyRange) {
        for (int width : widths) {
            for (int height : heights)
                result.append({width, height});
        }
        return result;
    }
    for (const auto &size : commonSizes) {
        if (allows(widthField, size[0]) && allows(heightField, size[1]))
            result.append({size[0], size[1]});
    }
    return result;
}

bool isGrey(const QString &format)
{
    return format.startsWith(QLatin1StringView("GRAY"));
}

QStringList rawFormats(const GstStructure *structure)
{
    QStringList formats;
    const GValue *value = gst_structure_get_value(structure, "format");
    if (!value) {
        formats.append(QString());
    } else if (G_VALUE_HOLDS_STRING(value)) {
        formats.append(QString::fromUtf8(g_value_get_string(value)));
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint index = 0; index < gst_value_list_get_size(value); ++index) {
            const GValue *entry = gst_value_list_get_value(value, index);
            if (G_VALUE_HOLDS_STRING(entry))
                formats.append(QString::fromUtf8(g_value_get_string(entry)));
        }
    }
    return formats;
}

bool fits(const CameraMode &mode, CameraPresetBound limit)
{
    return mode.width <= limit.width && mode.height <= limit.height;
}

/// How smoothly a mode moves: 2 at about 30 frames per second (29.97 counts), 1 at 24 or more
/// (film and PAL rates still look fluid), 0 below that, where the picture visibly stutters.
int smoothness(const CameraMode &mode)
{
    if (mode.frameRate() >= 29.0)
        return 2;
    return mode.frameRate() >= 24.0 ? 1 : 0;
}

} // namespace

QList<CameraMode> modes(const GstCaps *caps)
{
    QList<CameraMode> result;
    if (!caps || gst_caps_is_any(caps))
        return result;
    for (guint index = 0; index < gst_caps_get_size(caps); ++index) {
        const GstStructure *structure = gst_caps_get_structure(caps, index);
        const char *name = gst_structure_get_name(structure);
        CameraMode::Encoding encoding;
        QStringList formats;
        if (g_str_equal(name, "image/jpeg")) {
            encoding = CameraMode::Encoding::mjpeg;
            formats.append(QString());
        } else if (g_str_equal(name, "video/x-raw")) {
            encoding = CameraMode::Encoding::raw;
            formats = rawFormats(structure);
        } else {
            continue;
        }
        const Rate rate = pickRate(gst_structure_get_value(structure, "framerate"));
        const QList<std::pair<int, int>> allowedSizes = sizes(structure);
        for (const QString &format : std::as_const(formats)) {
            if (isGrey(format))
                continue;
            for (const auto &[width, height] : allowedSizes) {
                if (width <= 0 || height <= 0)
                    continue;
                CameraMode mode{encoding, width, height, rate.numerator, rate.denominator, format};
                const auto same = std::find_if(result.begin(), result.end(), [&](const CameraMode &known) {
                    return known.encoding == mode.encoding && known.rawFormat == mode.rawFormat &&
                           known.width == mode.width && known.height == mode.height;
                });
                if (same == result.end())
                    result.append(mode);
                else if (better(rate, Rate{same->frameRateNumerator, same->frameRateDenominator}))
                    std::tie(same->frameRateNumerator, same->frameRateDenominator) =
                        std::tie(rate.numerator, rate.denominator);
            }
        }
    }
    return result;
}

bool offers(const QList<CameraMode> &modes, CameraPreset preset)
{
    const CameraPresetBound limit = bound(preset);
    return std::any_of(modes.cbegin(), modes.cend(), [&](const CameraMode &mode) { return fits(mode, limit); });
}

std::optional<CameraMode> choose(const QList<CameraMode> &modes, CameraPreset preset)
{
    if (modes.isEmpty())
        return std::nullopt;
    const CameraPresetBound limit = bound(preset);
    QList<CameraMode> candidates;
    std::copy_if(modes.cbegin(), modes.cend(), std::back_inserter(candidates),
                 [&](const CameraMode &mode) { return fits(mode, limit); });
    // Under the bound the larger size is better; above it (the fallback) the smaller one is.
    const bool underBound = !candidates.isEmpty();
    if (!underBound)
        candidates = modes;

    // Rank: smoothness first, so a mode that keeps 24 frames per second wins over any slower one,
    // whatever the size or the order the camera lists them in. Then size. Then, among modes that
    // stutter anyway, the faster one at that size (a slow raw mode loses to a faster MJPEG one);
    // then raw (no decoding) over MJPEG, then the common YUY2.
    const auto rank = [underBound](const CameraMode &mode) {
        const int pace = smoothness(mode);
        return std::tuple(pace, underBound ? mode.area() : -mode.area(), pace == 0 ? mode.frameRate() : 0.0,
                          mode.encoding == CameraMode::Encoding::raw, mode.rawFormat == QLatin1StringView("YUY2"),
                          mode.frameRate());
    };
    return *std::max_element(candidates.cbegin(), candidates.cend(),
                             [&](const CameraMode &a, const CameraMode &b) { return rank(a) < rank(b); });
}

GstCaps *capsFor(const CameraMode &mode)
{
    GstCaps *caps = gst_caps_new_simple(mode.encoding == CameraMode::Encoding::mjpeg ? "image/jpeg" : "video/x-raw",
                                        "width", G_TYPE_INT, mode.width, "height", G_TYPE_INT, mode.height, nullptr);
    GstStructure *structure = gst_caps_get_structure(caps, 0);
    if (mode.encoding == CameraMode::Encoding::raw && !mode.rawFormat.isEmpty())
        gst_structure_set(structure, "format", G_TYPE_STRING, mode.rawFormat.toUtf8().constData(), nullptr);
    if (mode.frameRateNumerator > 0) {
        gst_structure_set(structure, "framerate", GST_TYPE_FRACTION, mode.frameRateNumerator, mode.frameRateDenominator,
                          nullptr);
    }
    return caps;
}

} // namespace GStreamerCameraModes
