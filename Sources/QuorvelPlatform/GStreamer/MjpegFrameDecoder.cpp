// SPDX-License-Identifier: MIT
#include "GStreamer/MjpegFrameDecoder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <mutex>
#include <vector>

/// Pixel buffers handed out with frames and taken back when the last copy of a frame goes, which may
/// be on another thread and after the decoder itself is gone.
class MjpegFrameDecoder::BufferPool final
{
public:
    std::shared_ptr<std::vector<unsigned char>> take(std::shared_ptr<BufferPool> self, std::size_t size)
    {
        std::unique_ptr<std::vector<unsigned char>> buffer;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_free.empty()) {
                buffer = std::move(m_free.back());
                m_free.pop_back();
            }
        }
        // A buffer of a much larger picture (a full-size one before the shown size was known)
        // would keep its memory for as long as it is recycled.
        if (buffer && buffer->capacity() > 2 * size)
            buffer.reset();
        if (!buffer)
            buffer = std::make_unique<std::vector<unsigned char>>();
        buffer->resize(size);
        return {buffer.release(), [pool = std::move(self)](std::vector<unsigned char> *returned) {
                    pool->giveBack(std::unique_ptr<std::vector<unsigned char>>(returned));
                }};
    }

    void clear()
    {
        std::vector<std::unique_ptr<std::vector<unsigned char>>> freed;
        const std::lock_guard lock(m_mutex);
        freed.swap(m_free);
    }

private:
    /// A handful covers the picture on screen, the one being painted and the one being decoded.
    static constexpr std::size_t kept = 4;

    void giveBack(std::unique_ptr<std::vector<unsigned char>> buffer)
    {
        const std::lock_guard lock(m_mutex);
        if (m_free.size() < kept)
            m_free.push_back(std::move(buffer));
    }

    std::mutex m_mutex;
    std::vector<std::unique_ptr<std::vector<unsigned char>>> m_free;
};

MjpegFrameDecoder::MjpegFrameDecoder() : m_handle(tjInitDecompress()), m_pool(std::make_shared<BufferPool>()) {}

void MjpegFrameDecoder::releaseBuffers()
{
    m_pool->clear();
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
    const auto [scaledWidth, scaledHeight] = scaledSize(width, height, wantedWidth, wantedHeight);
    const int pitch = scaledWidth * tjPixelSize[TJPF_BGRX];
    std::shared_ptr<std::vector<unsigned char>> pixels =
        m_pool->take(m_pool, static_cast<std::size_t>(pitch) * static_cast<std::size_t>(scaledHeight));

    // Cameras often send slightly damaged pictures; a warning still leaves a usable picture.
    const int result = tjDecompress2(m_handle, data, static_cast<unsigned long>(size), pixels->data(), scaledWidth,
                                     pitch, scaledHeight, TJPF_BGRX, TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE);
    if (result != 0 && tjGetErrorCode(m_handle) != TJERR_WARNING)
        return {};

    VideoFrame frame;
    frame.width = scaledWidth;
    frame.height = scaledHeight;
    frame.bytesPerLine = pitch;
    frame.bits = pixels->data();
    frame.keepAlive = std::move(pixels);
    return frame;
}
