target_sources(QuorvelApp PRIVATE
    Shortcuts/ShortcutRecorderView.cpp
    Shortcuts/ShortcutRecorderView.h
)
