target_sources(QuorvelPlatform PRIVATE
    Utilities/GLibHandle.h
    Utilities/GSettingsSchemaLookup.cpp
    Utilities/GSettingsSchemaLookup.h
)
