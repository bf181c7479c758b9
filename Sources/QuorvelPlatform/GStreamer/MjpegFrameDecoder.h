// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/VideoFrame.h"

#include <cstddef>
#include <memory>

/// Decodes a camera's JPEG pictures straight to BGRx at about the size they are shown at.
///
/// libjpeg-turbo can leave out most of the inverse DCT's work by decoding at 1/2, 1/4 or 1/8 of the
/// size (and steps between); picking the smallest of those that still covers the shown size, and
/// writing BGRx directly, replaces a full-size decode, a scale and a colour conversion. Pixel
/// buffers are recycled, so steady streaming allocates nothing.
///
/// One decoder serves one streaming thread at a time.
class MjpegFrameDecoder final
{
public:
    MjpegFrameDecoder();
    ~MjpegFrameDecoder();
    MjpegFrameDecoder(const MjpegFrameDecoder &) = delete;
    MjpegFrameDecoder &operator=(const MjpegFrameDecoder &) = delete;

    /// The picture in jpeg, at the smallest decodable size that covers wantedWidth by wantedHeight
    /// at the picture's proportions (its full size when nothing is wanted). An invalid frame when
    /// the data is not a JPEG picture. keepAlive owns the pixels.
    VideoFrame decode(const unsigned char *jpeg, std::size_t size, int wantedWidth, int wantedHeight);

    /// Frees the recycled buffers that no frame holds, for a pause in streaming: they are made
    /// again when pictures come back.
    void releaseBuffers();

    /// The size decode would give for a picture of width by height.
    static std::pair<int, int> scaledSize(int width, int height, int wantedWidth, int wantedHeight);

private:
    class BufferPool;

    void *m_handle = nullptr;
    std::shared_ptr<BufferPool> m_pool;
};
