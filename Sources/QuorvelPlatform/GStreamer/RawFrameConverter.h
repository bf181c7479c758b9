// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/VideoFrame.h"

#include <gst/video/video.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class PixelBufferPool;

/// Brings a camera's raw YUV pictures (YUY2, UYVY, NV12, I420) to BGRx at the size they are shown
/// at, in one pass over the camera's buffer on the streaming thread.
///
/// A picture is scaled while still in YUV, where a pixel takes 1.5 bytes rather than 4 and chroma
/// is already at half size, and converted to BGRx only at the shown size, straight into the buffer
/// that is painted, with chroma interpolated between its samples. Packed 4:2:2 pictures are split
/// into 4:2:0 planes first, which is cheaper than scaling them packed. The colour matrix and range
/// follow the camera's caps, as videoconvert's do.
/// Pixel buffers are recycled, so steady streaming allocates nothing.
///
/// One converter serves one streaming thread at a time; releaseBuffers may be called from any.
class RawFrameConverter final
{
public:
    RawFrameConverter();
    ~RawFrameConverter();
    RawFrameConverter(const RawFrameConverter &) = delete;
    RawFrameConverter &operator=(const RawFrameConverter &) = delete;

    /// Whether convert takes pictures of format.
    static bool converts(GstVideoFormat format);

    /// The mapped picture at width by height (its own size when either is 0 or less), scaled with
    /// a smoothing filter. An invalid frame when its format is not one converts takes. keepAlive
    /// owns the pixels.
    VideoFrame convert(const GstVideoFrame &picture, int width, int height);

    /// Frees the recycled buffers that no frame holds, and the scratch planes, for a pause in
    /// streaming: they are made again when pictures come back.
    void releaseBuffers();

private:
    struct Planes {
        std::vector<std::uint8_t> pixels;
        std::uint8_t *y = nullptr;
        std::uint8_t *u = nullptr;
        std::uint8_t *v = nullptr;
        int yStride = 0;
        int chromaStride = 0;
    };
    /// Lays out planes as I420 (or NV12, with u holding the interleaved chroma) of width by height,
    /// the chroma chromaWidth wide (half the width when less than 0).
    static void layOut(Planes &planes, int width, int height, bool interleavedChroma, int chromaWidth = -1);

    std::shared_ptr<PixelBufferPool> m_pool;
    /// Guards the scratch planes: a stop that gives up waiting for the streaming thread releases
    /// them while a last picture may still be converted.
    std::mutex m_scratchMutex;
    /// A packed picture split into planes at its own size.
    Planes m_split;
    /// The planes at the shown size.
    Planes m_scaled;
};
