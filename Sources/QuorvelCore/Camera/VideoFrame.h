// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <memory>

/// One decoded camera picture, 32 bits per pixel in the byte order B, G, R, X (a little-endian
/// 0xffRRGGBB word per pixel, what QImage calls RGB32). The pixels stay valid, and are not
/// written, while any copy of the frame exists: keepAlive owns the platform's buffer.
struct VideoFrame final {
    int width = 0;
    int height = 0;
    int bytesPerLine = 0;
    const uchar *bits = nullptr;
    /// When the camera captured the picture, in the steady clock's nanoseconds (CLOCK_MONOTONIC);
    /// 0 when the platform does not know.
    qint64 captureTimeNs = 0;
    std::shared_ptr<const void> keepAlive;

    bool isValid() const { return bits && width > 0 && height > 0 && bytesPerLine >= width * 4; }
};

/// Where a camera session delivers its pictures.
class VideoFrameSink
{
public:
    VideoFrameSink() = default;
    virtual ~VideoFrameSink() = default;
    VideoFrameSink(const VideoFrameSink &) = delete;
    VideoFrameSink &operator=(const VideoFrameSink &) = delete;

    /// Called on a streaming thread for every picture, in order. Must return quickly and never
    /// wait for the GUI thread; a sink that cannot keep up drops pictures rather than queueing them.
    virtual void presentFrame(const VideoFrame &frame) = 0;
};
