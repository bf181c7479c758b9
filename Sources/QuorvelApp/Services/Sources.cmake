target_sources(QuorvelApp PRIVATE
    Services/LaunchAtLoginService.cpp
    Services/LaunchAtLoginService.h
)
