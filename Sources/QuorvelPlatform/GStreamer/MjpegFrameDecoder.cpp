// SPDX-License-Identifier: MIT
#include "GStreamer/MjpegFrameDecoder.h"

#include "GStreamer/PixelBufferPool.h"

#include <gst/video/video.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

/// The middle part of a width by height picture with the proportions of wantedWidth by wantedHeight.
struct Crop {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

Crop middlePart(int width, int height, int wantedWidth, int wantedHeight)
{
    Crop crop{0, 0, width, height};
    // Compared as products, so that a picture of exactly the wanted proportions is never trimmed.
    const std::int64_t across = std::int64_t(width) * wantedHeight;
    const std::int64_t down = std::int64_t(height) * wantedWidth;
    if (across > down)
        crop.width = std::clamp(int((down + wantedHeight / 2) / wantedHeight), 1, width);
    else if (across < down)
        crop.height = std::clamp(int((across + wantedWidth / 2) / wantedWidth), 1, height);
    crop.x = (width - crop.width) / 2;
    crop.y = (height - crop.height) / 2;
    return crop;
}

GstVideoInfo bgrxInfo(int width, int height, int pitch)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGRx, guint(width), guint(height));
    info.stride[0] = pitch;
    info.size = gsize(pitch) * gsize(height);
    return info;
}

/// A GstVideoFrame over memory the caller owns, for the converter, which works on frames only.
struct WrappedFrame {
    WrappedFrame(const GstVideoInfo &info, unsigned char *pixels, GstMapFlags flags)
        : buffer(gst_buffer_new_wrapped_full(GstMemoryFlags(0), pixels, info.size, 0, info.size, nullptr, nullptr))
    {
        GstVideoInfo copy = info;
        mapped = gst_video_frame_map(&frame, &copy, buffer, flags);
    }
    ~WrappedFrame()
    {
        if (mapped)
            gst_video_frame_unmap(&frame);
        gst_buffer_unref(buffer);
    }
    WrappedFrame(const WrappedFrame &) = delete;
    WrappedFrame &operator=(const WrappedFrame &) = delete;

    GstBuffer *buffer;
    GstVideoFrame frame{};
    bool mapped = false;
};

} // namespace

/// Brings the middle part of a decoded picture to the shown size, on the calling thread alone: the
/// converter's own threads would wake for every picture, for a job of a fraction of a millisecond.
/// Unless the panel is smaller than an eighth of the picture, the decoded size is less than twice
/// the shown one (the decoder's sizes lie an eighth apart),
/// so a two-tap linear filter reaches every decoded pixel and is as sharp as a wider one, at a third
/// of a cubic filter's cost. Kept while the sizes stay, since setting up its tables costs more than
/// one picture.
class MjpegFrameDecoder::Scaler final
{
public:
    Scaler(const GstVideoInfo &from, const Crop &crop, const GstVideoInfo &to)
        : m_from(from),
          m_to(to),
          m_converter(gst_video_converter_new(
              &m_from, &m_to,
              gst_structure_new("options", GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, crop.x,
                                GST_VIDEO_CONVERTER_OPT_SRC_Y, G_TYPE_INT, crop.y, GST_VIDEO_CONVERTER_OPT_SRC_WIDTH,
                                G_TYPE_INT, crop.width, GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT, crop.height,
                                GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
                                GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_RESAMPLER_TAPS, G_TYPE_UINT,
                                2u, GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr)))
    {}
    ~Scaler()
    {
        if (m_converter)
            gst_video_converter_free(m_converter);
    }
    Scaler(const Scaler &) = delete;
    Scaler &operator=(const Scaler &) = delete;

    bool serves(const GstVideoInfo &from, const GstVideoInfo &to) const
    {
        return gst_video_info_is_equal(&from, &m_from) && gst_video_info_is_equal(&to, &m_to);
    }

    bool scale(unsigned char *from, unsigned char *to)
    {
        if (!m_converter)
            return false;
        WrappedFrame source(m_from, from, GST_MAP_READ);
        WrappedFrame target(m_to, to, GST_MAP_WRITE);
        if (!source.mapped || !target.mapped)
            return false;
        gst_video_converter_frame(m_converter, &source.frame, &target.frame);
        return true;
    }

private:
    GstVideoInfo m_from;
    GstVideoInfo m_to;
    GstVideoConverter *m_converter;
};

MjpegFrameDecoder::MjpegFrameDecoder() : m_handle(tjInitDecompress()), m_pool(std::make_shared<PixelBufferPool>()) {}

void MjpegFrameDecoder::releaseBuffers()
{
    m_pool->clear();
    m_scaler.reset();
}

MjpegFrameDecoder::~MjpegFrameDecoder()
{
    if (m_handle)
        tjDestroy(m_handle);
}

std::pair<int, int> MjpegFrameDecoder::scaledSize(int width, int height, int wantedWidth, int wantedHeight)
{
    if (wantedWidth <= 0 || wantedHeight <= 0)
        return {width, height};
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    std::pair<int, int> best{width, height};
    for (int index = 0; index < count; ++index) {
        const tjscalingfactor factor = factors[index];
        if (factor.num > factor.denom)
            continue;
        const int scaledWidth = TJSCALED(width, factor);
        const int scaledHeight = TJSCALED(height, factor);
        // Covering means both sides reach the wanted size, as the preview fills its area.
        if (scaledWidth >= wantedWidth && scaledHeight >= wantedHeight &&
            scaledWidth * scaledHeight < best.first * best.second)
            best = {scaledWidth, scaledHeight};
    }
    return best;
}

VideoFrame MjpegFrameDecoder::decode(const unsigned char *jpeg, std::size_t size, int wantedWidth, int wantedHeight)
{
    if (!m_handle || !jpeg || size == 0)
        return {};
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colorspace = 0;
    // libjpeg-turbo takes a non-const pointer but only reads the data.
    auto *data = const_cast<unsigned char *>(jpeg);
    if (tjDecompressHeader3(m_handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                            &colorspace) != 0)
        return {};
    const bool fitted = wantedWidth > 0 && wantedHeight > 0;
    const auto [scaledWidth, scaledHeight] = scaledSize(width, height, wantedWidth, wantedHeight);
    const int pitch = scaledWidth * tjPixelSize[TJPF_BGRX];
    std::shared_ptr<std::vector<unsigned char>> pixels =
        PixelBufferPool::take(m_pool, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(scaledHeight));

    // Cameras often send slightly damaged pictures; a warning still leaves a usable picture.
    const int result = tjDecompress2(m_handle, data, static_cast<unsigned long>(size), pixels->data(), scaledWidth,
                                     pitch, scaledHeight, TJPF_BGRX, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE);
    if (result != 0 && tjGetErrorCode(m_handle) != TJERR_WARNING)
        return {};

    VideoFrame frame;
    frame.bytesPerLine = pitch;
    const Crop crop = fitted ? middlePart(scaledWidth, scaledHeight, wantedWidth, wantedHeight)
                             : Crop{0, 0, scaledWidth, scaledHeight};
    const bool exact = !fitted || (crop.width == wantedWidth && crop.height == wantedHeight) ||
                       crop.width < wantedWidth || crop.height < wantedHeight;
    if (exact) {
        // The middle part as it is: the same pixels, seen through an offset.
        frame.width = crop.width;
        frame.height = crop.height;
        frame.bits = pixels->data() + std::ptrdiff_t(crop.y) * pitch + std::ptrdiff_t(crop.x) * 4;
        frame.keepAlive = std::move(pixels);
        return frame;
    }

    const GstVideoInfo from = bgrxInfo(scaledWidth, scaledHeight, pitch);
    const int shownPitch = wantedWidth * 4;
    const GstVideoInfo to = bgrxInfo(wantedWidth, wantedHeight, shownPitch);
    if (!m_scaler || !m_scaler->serves(from, to))
        m_scaler = std::make_unique<Scaler>(from, crop, to);
    std::shared_ptr<std::vector<unsigned char>> shown =
        PixelBufferPool::take(m_pool, std::size_t(shownPitch) * std::size_t(wantedHeight));
    if (!m_scaler->scale(pixels->data(), shown->data()))
        return {};
    frame.width = wantedWidth;
    frame.height = wantedHeight;
    frame.bytesPerLine = shownPitch;
    frame.bits = shown->data();
    frame.keepAlive = std::move(shown);
    return frame;
}
