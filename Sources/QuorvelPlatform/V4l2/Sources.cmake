target_sources(QuorvelPlatform PRIVATE
    V4l2/V4l2CameraControls.cpp
    V4l2/V4l2CameraControls.h
    V4l2/V4l2CameraControlsPlatform.cpp
    V4l2/V4l2CameraControlsPlatform.h
)
