target_sources(QuorvelPlatform PRIVATE
    PipeWire/PipeWireCameraControls.cpp
    PipeWire/PipeWireCameraControls.h
    PipeWire/PipeWireDaemonWatch.cpp
    PipeWire/PipeWireDaemonWatch.h
)
