// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraSession.h"

#include <memory>
#include <mutex>

/// A session that only does what a preview surface asks of it: it keeps the frame sink and the
/// shown size, and hands the sink the test's own pictures as a streaming thread would. Everything
/// about cameras is inert.
class FrameSession final : public CameraSession
{
public:
    FrameSession() = default;

    std::shared_ptr<CameraInput> createInput(const CameraDevice &, CameraFailure *) override { return nullptr; }
    void beginConfiguration() override {}
    void commitConfiguration() override {}
    bool canSetPreset(CameraPreset, const CameraInput &) const override { return true; }
    void setPreset(CameraPreset) override {}
    bool canAddInput(const CameraInput &) const override { return false; }
    void addInput(const std::shared_ptr<CameraInput> &) override {}
    void removeInput(const CameraInput &) override {}
    bool isRunning() const override { return true; }
    bool startRunning(CameraFailure *) override { return true; }
    void stopRunning() override {}
    void setRuntimeErrorHandler(RuntimeErrorHandler) override {}
    void setFrameSink(const std::weak_ptr<VideoFrameSink> &sink) override;
    void setPreferredFrameSize(int width, int height) override;

    /// Hands frame to the sink, from any thread; false when no sink is attached (or it is gone).
    bool deliver(const VideoFrame &frame);

    /// How often a sink was set, and the last size asked for.
    int sinkChanges() const;
    int preferredWidth() const;
    int preferredHeight() const;

private:
    mutable std::mutex m_mutex;
    std::weak_ptr<VideoFrameSink> m_sink;
    int m_sinkChanges = 0;
    int m_preferredWidth = -1;
    int m_preferredHeight = -1;
};
