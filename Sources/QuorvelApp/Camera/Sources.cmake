target_sources(QuorvelApp PRIVATE
    Camera/CameraControlsController.cpp
    Camera/CameraControlsController.h
    Camera/CameraControlsModel.h
    Camera/CameraManager.cpp
    Camera/CameraManager.h
    Camera/CameraPreviewSurface.cpp
    Camera/CameraPreviewSurface.h
)
