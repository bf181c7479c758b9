// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

/// Pixel buffers handed out with frames and taken back when the last copy of a frame goes, which may
/// be on another thread and after the decoder or converter that made the frame is gone. Held by a
/// shared_ptr, which every buffer handed out keeps.
class PixelBufferPool final
{
public:
    /// A buffer of size bytes, preferably one of about that size given back before. It returns to
    /// self when the last owner lets go.
    static std::shared_ptr<std::vector<unsigned char>> take(const std::shared_ptr<PixelBufferPool> &self,
                                                            std::size_t size);
    /// Frees the buffers that no frame holds, for a pause in streaming; those still held are freed
    /// when they are let go, until the next take.
    void clear();

private:
    /// A handful covers the picture on screen, the one being painted and the one being made.
    static constexpr std::size_t kept = 4;

    void giveBack(std::unique_ptr<std::vector<unsigned char>> buffer);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<std::vector<unsigned char>>> m_free;
    /// Cleared and not taken from since: buffers let go are freed rather than kept.
    bool m_paused = false;
};
