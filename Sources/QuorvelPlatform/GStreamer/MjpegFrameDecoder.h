// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/VideoFrame.h"

#include <cstddef>
#include <memory>

class PixelBufferPool;

/// Decodes a camera's JPEG pictures straight to BGRx at the size they are shown at.
///
/// libjpeg-turbo can leave out most of the inverse DCT's work by decoding at 1/2, 1/4 or 1/8 of the
/// size (and steps between); picking the smallest of those that still covers the shown size, and
/// writing BGRx directly, replaces a full-size decode, a scale and a colour conversion. What lies
/// beyond the shown proportions is cropped off without copying; when the decoded size still differs
/// from the shown one, the rest of the way is scaled here, once, with a linear filter, so that the
/// picture can be painted without scaling. Pixel buffers are recycled, so steady streaming
/// allocates nothing.
///
/// One decoder serves one streaming thread at a time.
class MjpegFrameDecoder final
{
public:
    MjpegFrameDecoder();
    ~MjpegFrameDecoder();
    MjpegFrameDecoder(const MjpegFrameDecoder &) = delete;
    MjpegFrameDecoder &operator=(const MjpegFrameDecoder &) = delete;

    /// The picture in jpeg filling wantedWidth by wantedHeight: the middle part of the wanted
    /// proportions, at exactly that size (never scaled up: a picture smaller than that gives its
    /// middle part at its own size). The whole picture at its full size when nothing is wanted. An
    /// invalid frame when the data is not a JPEG picture. keepAlive owns the pixels.
    VideoFrame decode(const unsigned char *jpeg, std::size_t size, int wantedWidth, int wantedHeight);

    /// Frees the recycled buffers that no frame holds, for a pause in streaming: they are made
    /// again when pictures come back.
    void releaseBuffers();

    /// The size libjpeg-turbo decodes a picture of width by height at for a wanted size: the
    /// smallest of its scaled sizes that covers it.
    static std::pair<int, int> scaledSize(int width, int height, int wantedWidth, int wantedHeight);

private:
    class Scaler;

    void *m_handle = nullptr;
    std::shared_ptr<PixelBufferPool> m_pool;
    std::unique_ptr<Scaler> m_scaler;
};
