target_sources(QuorvelApp PRIVATE
    Camera/CameraManager.cpp
    Camera/CameraManager.h
    Camera/CameraPreviewSurface.cpp
    Camera/CameraPreviewSurface.h
)
