// SPDX-License-Identifier: MIT
#include "GStreamer/RawFrameConverter.h"

#include "GStreamer/PixelBufferPool.h"

#include <libyuv/convert.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <libyuv/scale.h>

#include <mutex>

namespace {

/// The constants of libyuv's YUV to RGB conversion for the picture's matrix and range. Caps
/// without colorimetry have GStreamer's default for the size by now (BT.601 for SD, BT.709 above),
/// the one videoconvert would apply.
const libyuv::YuvConstants *yuvConstants(const GstVideoColorimetry &colorimetry)
{
    // A range other than 0 to 255, an unset one included, counts as limited, so luma 16 becomes
    // black there, where full range takes 0 as black.
    const bool full = colorimetry.range == GST_VIDEO_COLOR_RANGE_0_255;
    switch (colorimetry.matrix) {
    case GST_VIDEO_COLOR_MATRIX_BT709:
        return full ? &libyuv::kYuvF709Constants : &libyuv::kYuvH709Constants;
    case GST_VIDEO_COLOR_MATRIX_BT2020:
        return full ? &libyuv::kYuvV2020Constants : &libyuv::kYuv2020Constants;
    // BT.601 comes here, and so does a matrix with no case of its own. The JPEG constants are
    // BT.601 with full range.
    default:
        return full ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    }
}

// Rounds up, so that the last column or row of an odd picture still has a chroma sample: 5 gives
// 3, and 4 gives 2.
int half(int size)
{
    return (size + 1) / 2;
}

const std::uint8_t *plane(const GstVideoFrame &picture, int index)
{
    return static_cast<const std::uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&picture, index));
}

int stride(const GstVideoFrame &picture, int index)
{
    return GST_VIDEO_FRAME_PLANE_STRIDE(&picture, index);
}

} // namespace

RawFrameConverter::RawFrameConverter() : m_pool(std::make_shared<PixelBufferPool>()) {}

RawFrameConverter::~RawFrameConverter() = default;

// The gate at the top of convert. What passes here and is neither NV12, I420 nor YUY2 is split as
// UYVY there, so a new format needs its own branch in convert as well.
bool RawFrameConverter::converts(GstVideoFormat format)
{
    switch (format) {
    case GST_VIDEO_FORMAT_YUY2:
    case GST_VIDEO_FORMAT_UYVY:
    case GST_VIDEO_FORMAT_NV12:
    case GST_VIDEO_FORMAT_I420:
        return true;
    default:
        return false;
    }
}

void RawFrameConverter::releaseBuffers()
{
    m_pool->clear();
    // convert holds this lock while libyuv reads and writes the scratch planes, so the release
    // waits for a picture under way instead of freeing memory in use.
    const std::lock_guard lock(m_scratchMutex);
    // Assigning fresh Planes gives the memory up and resets the pointers with it; resizing the
    // vector to 0 would keep its capacity.
    m_split = Planes();
    m_scaled = Planes();
}

// For 5 by 3 as I420: 15 bytes of luma, then two chroma planes of 3 by 2, so u starts at 15, v at
// 21 and the total is 27. As NV12 the total is the same, with one chroma plane of stride 6 and v
// null.
void RawFrameConverter::layOut(Planes &planes, int width, int height, bool interleavedChroma, int chromaWidth)
{
    if (chromaWidth < 0)
        chromaWidth = half(width);
    planes.yStride = width;
    planes.chromaStride = interleavedChroma ? 2 * chromaWidth : chromaWidth;
    const std::size_t lumaSize = std::size_t(planes.yStride) * std::size_t(height);
    const std::size_t chromaSize = std::size_t(planes.chromaStride) * std::size_t(half(height));
    planes.pixels.resize(lumaSize + (interleavedChroma ? chromaSize : 2 * chromaSize));
    // Taken after the resize, which may move the storage. The pointers hold until the next layOut
    // of the same planes.
    planes.y = planes.pixels.data();
    planes.u = planes.y + lumaSize;
    planes.v = interleavedChroma ? nullptr : planes.u + chromaSize;
}

// Each format ends as three planes in y, u and v, which point into the camera's buffer or the
// scratch planes, and a single conversion at the end writes the pixels.
VideoFrame RawFrameConverter::convert(const GstVideoFrame &picture, int width, int height)
{
    const GstVideoFormat format = GST_VIDEO_FRAME_FORMAT(&picture);
    const int sourceWidth = GST_VIDEO_FRAME_WIDTH(&picture);
    const int sourceHeight = GST_VIDEO_FRAME_HEIGHT(&picture);
    if (!converts(format) || sourceWidth <= 0 || sourceHeight <= 0)
        return {};
    // One missing side replaces both: 640 by 0 for a 1280 by 720 picture gives 1280 by 720.
    if (width <= 0 || height <= 0) {
        width = sourceWidth;
        height = sourceHeight;
    }
    const bool scaled = width != sourceWidth || height != sourceHeight;
    // Bilinear where the picture grows or shrinks by up to half, averaging beyond: libyuv's box
    // filter is exactly that.
    constexpr libyuv::FilterMode filter = libyuv::kFilterBox;

    const int pitch = width * 4;
    std::shared_ptr<std::vector<unsigned char>> pixels =
        PixelBufferPool::take(m_pool, std::size_t(pitch) * std::size_t(height));
    const libyuv::YuvConstants *constants = yuvConstants(picture.info.colorimetry);
    // Held until return, because the plane pointers below may lead into m_split and m_scaled.
    const std::lock_guard lock(m_scratchMutex);

    const std::uint8_t *y = nullptr;
    const std::uint8_t *u = nullptr;
    const std::uint8_t *v = nullptr;
    int yStride = 0;
    int uStride = 0;
    int vStride = 0;
    int result = 0;
    if (format == GST_VIDEO_FORMAT_NV12) {
        y = plane(picture, 0);
        const std::uint8_t *uv = plane(picture, 1);
        yStride = stride(picture, 0);
        int uvStride = stride(picture, 1);
        if (scaled) {
            layOut(m_scaled, width, height, true);
            result = libyuv::NV12Scale(y, yStride, uv, uvStride, sourceWidth, sourceHeight, m_scaled.y,
                                       m_scaled.yStride, m_scaled.u, m_scaled.chromaStride, width, height, filter);
            y = m_scaled.y;
            uv = m_scaled.u;
            yStride = m_scaled.yStride;
            uvStride = m_scaled.chromaStride;
        }
        // The chroma planes apart, at the shown size, for the conversion that interpolates them.
        layOut(m_split, 0, height, false, half(width));
        // The layout above has a luma width of 0, since the luma is read from where it already is.
        // The width here counts U and V pairs: a 5 pixel wide picture has 3 in a row.
        libyuv::SplitUVPlane(uv, uvStride, m_split.u, m_split.chromaStride, m_split.v, m_split.chromaStride,
                             half(width), half(height));
        u = m_split.u;
        v = m_split.v;
        uStride = vStride = m_split.chromaStride;
    } else {
        if (format == GST_VIDEO_FORMAT_I420) {
            y = plane(picture, 0);
            u = plane(picture, 1);
            v = plane(picture, 2);
            yStride = stride(picture, 0);
            uStride = stride(picture, 1);
            vStride = stride(picture, 2);
        } else {
            // 4:2:2 packed: split into 4:2:0 planes, averaging each pair of chroma lines.
            layOut(m_split, sourceWidth, sourceHeight, false);
            const auto split = format == GST_VIDEO_FORMAT_YUY2 ? &libyuv::YUY2ToI420 : &libyuv::UYVYToI420;
            result = split(plane(picture, 0), stride(picture, 0), m_split.y, m_split.yStride, m_split.u,
                           m_split.chromaStride, m_split.v, m_split.chromaStride, sourceWidth, sourceHeight);
            y = m_split.y;
            u = m_split.u;
            v = m_split.v;
            yStride = m_split.yStride;
            uStride = vStride = m_split.chromaStride;
        }
        // A failed split leaves nothing worth scaling; its result goes on to the check at the end.
        if (result == 0 && scaled) {
            layOut(m_scaled, width, height, false);
            result = libyuv::I420Scale(y, yStride, u, uStride, v, vStride, sourceWidth, sourceHeight, m_scaled.y,
                                       m_scaled.yStride, m_scaled.u, m_scaled.chromaStride, m_scaled.v,
                                       m_scaled.chromaStride, width, height, filter);
            y = m_scaled.y;
            u = m_scaled.u;
            v = m_scaled.v;
            yStride = m_scaled.yStride;
            uStride = vStride = m_scaled.chromaStride;
        }
    }
    // Chroma interpolated to each pixel rather than repeated over pairs, as videoconvert does.
    if (result == 0)
        result = libyuv::I420ToARGBMatrixFilter(y, yStride, u, uStride, v, vStride, pixels->data(), pitch, constants,
                                                width, height, libyuv::kFilterBilinear);
    // Returning lets go of pixels, whose last owner this is, so the buffer goes back to the pool.
    if (result != 0)
        return {};

    VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.bytesPerLine = pitch;
    // Read before pixels is moved from on the next line. The move hands over ownership only, so
    // the address stays good for as long as keepAlive is held.
    frame.bits = pixels->data();
    frame.keepAlive = std::move(pixels);
    return frame;
}
