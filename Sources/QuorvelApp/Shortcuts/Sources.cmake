target_sources(QuorvelApp PRIVATE
    Shortcuts/ShortcutRecorderAccessible.cpp
    Shortcuts/ShortcutRecorderAccessible.h
    Shortcuts/ShortcutRecorderView.cpp
    Shortcuts/ShortcutRecorderView.h
)
