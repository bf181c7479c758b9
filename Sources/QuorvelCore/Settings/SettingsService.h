// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControl.h"
#include "Settings/AppAppearance.h"
#include "Settings/CGSizeValue.h"
#include "Settings/PreviewAspectRatio.h"
#include "Settings/PreviewQuality.h"
#include "Settings/SettingsStorageProblem.h"
#include "Shortcuts/GlobalKeyboardShortcut.h"

#include <QObject>
#include <QString>

#include <optional>

class UserDefaultsStore;

/// The user's settings, typed, over a persistent store. Nothing is cached: every getter reads the
/// store and every setter writes it, then emits changed() once, so a slot that reads the service
/// sees the new value. Unusable stored values read as fallbacks and are never written back.
class SettingsService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsService)

public:
    /// Registers the fallbacks in store, which must outlive the service.
    explicit SettingsService(UserDefaultsStore &store, QObject *parent = nullptr);

    struct Keys {
        static inline const QString mirrorPreview = QStringLiteral("mirrorPreview");
        static inline const QString aspectRatio = QStringLiteral("aspectRatio");
        static inline const QString alwaysOnTop = QStringLiteral("alwaysOnTop");
        static inline const QString launchAtLogin = QStringLiteral("launchAtLogin");
        static inline const QString showMenuBarIcon = QStringLiteral("showMenuBarIcon");
        static inline const QString reopenLastSelectedCamera = QStringLiteral("reopenLastSelectedCamera");
        static inline const QString preferredQuality = QStringLiteral("preferredQuality");
        static inline const QString showCameraName = QStringLiteral("showCameraName");
        static inline const QString shortcutEnabled = QStringLiteral("shortcutEnabled");
        static inline const QString appearance = QStringLiteral("appearance");
        static inline const QString previewCornerRadius = QStringLiteral("previewCornerRadius");
        static inline const QString onboardingCompleted = QStringLiteral("onboardingCompleted");
        static inline const QString panelWidth = QStringLiteral("panelWidth");
        static inline const QString panelHeight = QStringLiteral("panelHeight");
        static inline const QString selectedCameraID = QStringLiteral("selectedCameraID");
        static inline const QString keyboardShortcut = QStringLiteral("keyboardShortcut");
        static inline const QString showFramingGuides = QStringLiteral("showFramingGuides");
        static inline const QString lightingHints = QStringLiteral("lightingHints");
        static inline const QString keepCameraControls = QStringLiteral("keepCameraControls");
        /// The group of the per-camera control values: one key in it per camera.
        static inline const QString cameraControlsGroup = QStringLiteral("cameraControls");
        /// The key of one camera's control values: its id percent-encoded, so that no id (one with
        /// a slash, say) can reach another camera's key.
        static QString cameraControls(const QString &cameraID);
    };

    /// The largest corner radius the setter stores.
    static constexpr double maximumCornerRadius = 28.0;

    bool mirrorPreview() const;
    void setMirrorPreview(bool value);
    PreviewAspectRatio aspectRatio() const;
    void setAspectRatio(PreviewAspectRatio value);
    bool alwaysOnTop() const;
    void setAlwaysOnTop(bool value);
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool value);
    bool showMenuBarIcon() const;
    void setShowMenuBarIcon(bool value);
    bool reopenLastSelectedCamera() const;
    void setReopenLastSelectedCamera(bool value);
    PreviewQuality preferredQuality() const;
    void setPreferredQuality(PreviewQuality value);
    bool showCameraName() const;
    void setShowCameraName(bool value);
    bool shortcutEnabled() const;
    void setShortcutEnabled(bool value);
    AppAppearance appearance() const;
    void setAppearance(AppAppearance value);

    /// As stored, without a clamp.
    double previewCornerRadius() const;
    /// Clamped to 0...28 before it is written; NaN becomes 0.
    void setPreviewCornerRadius(double value);

    bool onboardingCompleted() const;
    void setOnboardingCompleted(bool value);

    /// Never below the minimum panel size, on reading as on writing.
    CGSizeValue panelSize() const;
    void setPanelSize(CGSizeValue value);

    std::optional<QString> selectedCameraID() const;
    /// None removes the stored identifier.
    void setSelectedCameraID(const std::optional<QString> &value);

    /// The stored shortcut when it reads and is supported, else the default one.
    GlobalKeyboardShortcut keyboardShortcut() const;
    /// Stores the default shortcut in place of one that is not supported.
    void setKeyboardShortcut(const GlobalKeyboardShortcut &value);
    void restoreDefaultShortcut();

    /// Whether the preview checks the lighting of the picture and says when it is poor.
    bool lightingHints() const;
    void setLightingHints(bool value);

    /// Why the settings are not being saved, while they are not; changes only through the writes,
    /// so a view reads it when shown and again at each changed().
    std::optional<SettingsStorageProblem> storageProblem() const;

    /// The eye line, headroom, centre line and call-tile outlines over the picture; off by default.
    bool showFramingGuides() const;
    void setShowFramingGuides(bool value);

    /// Whether Quorvel keeps the camera's controls open while the panel is hidden and puts the
    /// person's values back when another application resets them; off by default.
    bool keepCameraControls() const;
    void setKeepCameraControls(bool value);

    /// The control values the person chose for the camera (by its CameraDevice::id), by control
    /// key; only the controls they changed. Stored as one JSON object per camera; an entry that
    /// does not read as a key and a whole number is left out, and a value that does not read as an
    /// object reads as none. The values are checked against the camera's own ranges when they are
    /// restored, not here.
    CameraControlValues cameraControlValues(const QString &cameraID) const;
    /// Stores one value the person chose, next to the camera's others.
    void setCameraControlValue(const QString &cameraID, const QString &controlKey, qint64 value);
    /// Replaces all the camera's values; none removes the camera's key.
    void setCameraControlValues(const QString &cameraID, const CameraControlValues &values);

Q_SIGNALS:
    /// After every setter and mutating call, once, when the new value is already readable.
    void changed();

private:
    template <typename E>
    E enumValue(const QString &key, E fallback) const;
    void writeBool(const QString &key, bool value);

    UserDefaultsStore &m_store;
};
