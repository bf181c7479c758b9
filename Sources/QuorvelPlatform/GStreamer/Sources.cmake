target_sources(QuorvelPlatform PRIVATE
    GStreamer/GStreamerCameraModes.cpp
    GStreamer/GStreamerCameraModes.h
    GStreamer/GStreamerCameraPlatform.cpp
    GStreamer/GStreamerCameraPlatform.h
    GStreamer/GStreamerCameraSession.cpp
    GStreamer/GStreamerCameraSession.h
    GStreamer/GStreamerDeviceInfo.cpp
    GStreamer/GStreamerDeviceInfo.h
    GStreamer/GStreamerDeviceRegistry.cpp
    GStreamer/GStreamerDeviceRegistry.h
    GStreamer/GStreamerRuntime.cpp
    GStreamer/GStreamerRuntime.h
    GStreamer/GstHandle.h
    GStreamer/MjpegFrameDecoder.cpp
    GStreamer/MjpegFrameDecoder.h
)
