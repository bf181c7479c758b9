target_sources(QuorvelPlatform PRIVATE
    PipeWire/PipeWireDaemonWatch.cpp
    PipeWire/PipeWireDaemonWatch.h
)
