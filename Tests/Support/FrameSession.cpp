// SPDX-License-Identifier: MIT
#include "FrameSession.h"

// Holds the latest sink and size under one mutex, so setters, getters and deliver may run on
// different threads; the sink is held weakly, so its owner decides how long it lives.
void FrameSession::setFrameSink(const std::weak_ptr<VideoFrameSink> &sink)
{
    const std::lock_guard lock(m_mutex);
    m_sink = sink;
    ++m_sinkChanges;
}

void FrameSession::setPreferredFrameSize(int width, int height)
{
    const std::lock_guard lock(m_mutex);
    m_preferredWidth = width;
    m_preferredHeight = height;
}

bool FrameSession::deliver(const VideoFrame &frame)
{
    std::shared_ptr<VideoFrameSink> sink;
    {
        // The mutex covers only taking the strong reference, which keeps the sink alive through
        // presentFrame; a sink calling back into this session would otherwise deadlock.
        const std::lock_guard lock(m_mutex);
        sink = m_sink.lock();
    }
    if (!sink)
        return false;
    sink->presentFrame(frame);
    return true;
}

int FrameSession::sinkChanges() const
{
    const std::lock_guard lock(m_mutex);
    return m_sinkChanges;
}

int FrameSession::preferredWidth() const
{
    const std::lock_guard lock(m_mutex);
    return m_preferredWidth;
}

int FrameSession::preferredHeight() const
{
    const std::lock_guard lock(m_mutex);
    return m_preferredHeight;
}
