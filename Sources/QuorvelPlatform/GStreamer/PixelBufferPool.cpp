// SPDX-License-Identifier: MIT
#include "GStreamer/PixelBufferPool.h"

#include <algorithm>

std::shared_ptr<std::vector<unsigned char>> PixelBufferPool::take(const std::shared_ptr<PixelBufferPool> &self,
                                                                  std::size_t size)
{
    std::unique_ptr<std::vector<unsigned char>> buffer;
    {
        // Pictures of two sizes may take turns (a decoded one and its scaled one): a buffer of
        // about the size asked for first.
        const std::lock_guard lock(self->m_mutex);
        self->m_paused = false;
        auto fitting = std::find_if(self->m_free.begin(), self->m_free.end(), [size](const auto &each) {
            return each->capacity() >= size && each->capacity() <= 2 * size;
        });
        if (fitting == self->m_free.end() && !self->m_free.empty())
            fitting = self->m_free.end() - 1;
        if (fitting != self->m_free.end()) {
            buffer = std::move(*fitting);
            self->m_free.erase(fitting);
        }
    }
    // A buffer of a much larger picture (a full-size one before the shown size was known, or one
    // shown before the panel shrank) would keep its memory for as long as it is recycled.
    if (buffer && buffer->capacity() > 2 * size)
        buffer.reset();
    if (!buffer)
        buffer = std::make_unique<std::vector<unsigned char>>();
    buffer->resize(size);
    return {buffer.release(), [pool = self](std::vector<unsigned char> *returned) {
                pool->giveBack(std::unique_ptr<std::vector<unsigned char>>(returned));
            }};
}

void PixelBufferPool::clear()
{
    std::vector<std::unique_ptr<std::vector<unsigned char>>> freed;
    const std::lock_guard lock(m_mutex);
    freed.swap(m_free);
    m_paused = true;
}

void PixelBufferPool::giveBack(std::unique_ptr<std::vector<unsigned char>> buffer)
{
    const std::lock_guard lock(m_mutex);
    if (!m_paused && m_free.size() < kept)
        m_free.push_back(std::move(buffer));
}
