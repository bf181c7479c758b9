# The first-run window: its pages, the content view and the window that hosts it.
target_sources(QuorvelApp PRIVATE
    Onboarding/OnboardingPage.h
    Onboarding/OnboardingView.cpp
    Onboarding/OnboardingView.h
    Onboarding/OnboardingWindowController.cpp
    Onboarding/OnboardingWindowController.h
)
