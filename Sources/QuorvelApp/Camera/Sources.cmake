target_sources(QuorvelApp PRIVATE
    Camera/CameraControlsModel.h
    Camera/CameraManager.cpp
    Camera/CameraManager.h
    Camera/CameraPreviewSurface.cpp
    Camera/CameraPreviewSurface.h
)
