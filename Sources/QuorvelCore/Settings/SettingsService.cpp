// SPDX-License-Identifier: MIT
#include "Settings/SettingsService.h"

#include "Settings/UserDefaultsStore.h"
#include "Utilities/AppConstants.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

// Maps typed settings to keys in a shared key-value store: booleans and doubles pass straight
// through, enums travel as raw strings, and the shortcut and the per-camera control values as JSON
// bytes. The constructor registers fallbacks before anything is read, because the boolean and
// double getters supply none themselves and would otherwise give false or 0. The selected camera,
// the shortcut and the camera controls have no registered fallback, so their getters deal with
// absence. Setters write first and emit changed() last; where a setter filters or bounds its
// input, most of the matching getters check again, since the store may hold values that did not
// come through it.
SettingsService::SettingsService(UserDefaultsStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    // The three enum defaults appear here and again as the fallback in their getters, and the two
    // must agree: a missing key gives the one registered here, a stored string that names no
    // enumerator gives the getter's.
    m_store.registerDefaults({
        {Keys::mirrorPreview, true},
        {Keys::aspectRatio, rawValue(PreviewAspectRatio::native)},
        {Keys::alwaysOnTop, false},
        {Keys::launchAtLogin, false},
        {Keys::showMenuBarIcon, true},
        {Keys::reopenLastSelectedCamera, true},
        {Keys::preferredQuality, rawValue(PreviewQuality::balanced)},
        {Keys::showCameraName, true},
        {Keys::shortcutEnabled, true},
        {Keys::appearance, rawValue(AppAppearance::system)},
        {Keys::previewCornerRadius, 12.0},
        {Keys::onboardingCompleted, false},
        {Keys::panelWidth, AppConstants::defaultPanelWidth},
        {Keys::panelHeight, AppConstants::defaultPanelHeight},
        {Keys::showFramingGuides, false},
        {Keys::lightingHints, true},
        {Keys::keepCameraControls, false},
    });
}

// Two fallbacks apply in turn. With no stored text, stringValue() gives the registered raw string,
// which then parses as usual. A stored but unknown word is still a valid string to the store, so
// the registered value is not consulted and only value_or(fallback) catches it.
template <typename E>
E SettingsService::enumValue(const QString &key, E fallback) const
{
    const std::optional<QString> stored = m_store.stringValue(key);
    if (!stored)
        return fallback;
    return fromRawValue<E>(*stored).value_or(fallback);
}

// There is no comparison with the old value: setting the same value again still writes and still
// emits. A directly connected slot that calls a setter unconditionally from changed() would
// therefore recurse.
void SettingsService::writeBool(const QString &key, bool value)
{
    m_store.setBool(key, value);
    Q_EMIT changed();
}

bool SettingsService::mirrorPreview() const
{
    return m_store.boolValue(Keys::mirrorPreview);
}

void SettingsService::setMirrorPreview(bool value)
{
    writeBool(Keys::mirrorPreview, value);
}

PreviewAspectRatio SettingsService::aspectRatio() const
{
    return enumValue(Keys::aspectRatio, PreviewAspectRatio::native);
}

void SettingsService::setAspectRatio(PreviewAspectRatio value)
{
    // Stored as the text that enumValue() parses back, so a new enumerator has to be known to both
    // rawValue() and fromRawValue(), or it reads back as the fallback.
    m_store.setString(Keys::aspectRatio, rawValue(value));
    Q_EMIT changed();
}

bool SettingsService::alwaysOnTop() const
{
    return m_store.boolValue(Keys::alwaysOnTop);
}

void SettingsService::setAlwaysOnTop(bool value)
{
    writeBool(Keys::alwaysOnTop, value);
}

bool SettingsService::launchAtLogin() const
{
    return m_store.boolValue(Keys::launchAtLogin);
}

void SettingsService::setLaunchAtLogin(bool value)
{
    writeBool(Keys::launchAtLogin, value);
}

bool SettingsService::showMenuBarIcon() const
{
    return m_store.boolValue(Keys::showMenuBarIcon);
}

void SettingsService::setShowMenuBarIcon(bool value)
{
    writeBool(Keys::showMenuBarIcon, value);
}

bool SettingsService::reopenLastSelectedCamera() const
{
    return m_store.boolValue(Keys::reopenLastSelectedCamera);
}

void SettingsService::setReopenLastSelectedCamera(bool value)
{
    writeBool(Keys::reopenLastSelectedCamera, value);
}

PreviewQuality SettingsService::preferredQuality() const
{
    return enumValue(Keys::preferredQuality, PreviewQuality::balanced);
}

void SettingsService::setPreferredQuality(PreviewQuality value)
{
    m_store.setString(Keys::preferredQuality, rawValue(value));
    Q_EMIT changed();
}

bool SettingsService::showCameraName() const
{
    return m_store.boolValue(Keys::showCameraName);
}

void SettingsService::setShowCameraName(bool value)
{
    writeBool(Keys::showCameraName, value);
}

bool SettingsService::lightingHints() const
{
    return m_store.boolValue(Keys::lightingHints);
}

void SettingsService::setLightingHints(bool value)
{
    writeBool(Keys::lightingHints, value);
}

bool SettingsService::shortcutEnabled() const
{
    return m_store.boolValue(Keys::shortcutEnabled);
}

void SettingsService::setShortcutEnabled(bool value)
{
    writeBool(Keys::shortcutEnabled, value);
}

AppAppearance SettingsService::appearance() const
{
    return enumValue(Keys::appearance, AppAppearance::system);
}

void SettingsService::setAppearance(AppAppearance value)
{
    m_store.setString(Keys::appearance, rawValue(value));
    Q_EMIT changed();
}

double SettingsService::previewCornerRadius() const
{
    return m_store.doubleValue(Keys::previewCornerRadius);
}

void SettingsService::setPreviewCornerRadius(double value)
{
    // The argument order matters: std::min returns its first argument when the comparison is
    // false, so NaN survives to the test below, while the swapped order would turn it into 28. So
    // 40 gives 28, -3 gives 0 and NaN gives 0.
    double clamped = std::min(value, maximumCornerRadius);
    // Written as "not at least zero" so that NaN, which compares false with everything, becomes 0.
    if (!(clamped >= 0.0))
        clamped = 0.0;
    m_store.setDouble(Keys::previewCornerRadius, clamped);
    Q_EMIT changed();
}

bool SettingsService::onboardingCompleted() const
{
    return m_store.boolValue(Keys::onboardingCompleted);
}

void SettingsService::setOnboardingCompleted(bool value)
{
    writeBool(Keys::onboardingCompleted, value);
}

namespace {

/// The value, or the minimum when the value is not greater than it (NaN included).
double atLeast(double value, double minimum)
{
    // std::max(value, minimum) would not do here: it returns its first argument when the
    // comparison is false, and so would let NaN through.
    return value > minimum ? value : minimum;
}

} // namespace

CGSizeValue SettingsService::panelSize() const
{
    // Width and height are read independently: if only the width is unusable, it takes its own
    // registered default and the stored height is kept.
    return {atLeast(m_store.doubleValue(Keys::panelWidth), AppConstants::minimumPanelWidth),
            atLeast(m_store.doubleValue(Keys::panelHeight), AppConstants::minimumPanelHeight)};
}

void SettingsService::setPanelSize(CGSizeValue value)
{
    // Both halves are written before the single signal, so a slot on changed() cannot see the new
    // width with the old height.
    m_store.setDouble(Keys::panelWidth, atLeast(value.width, AppConstants::minimumPanelWidth));
    m_store.setDouble(Keys::panelHeight, atLeast(value.height, AppConstants::minimumPanelHeight));
    Q_EMIT changed();
}

std::optional<QString> SettingsService::selectedCameraID() const
{
    return m_store.stringValue(Keys::selectedCameraID);
}

void SettingsService::setSelectedCameraID(const std::optional<QString> &value)
{
    // Removing the key, rather than storing an empty string, is what makes the getter return none
    // again, as no fallback is registered for it.
    if (value)
        m_store.setString(Keys::selectedCameraID, *value);
    else
        m_store.removeValue(Keys::selectedCameraID);
    Q_EMIT changed();
}

GlobalKeyboardShortcut SettingsService::keyboardShortcut() const
{
    // Missing bytes, bytes that do not parse and an unsupported shortcut all fall through to the
    // same default. Support is tested here as well because the setter's test covers only what was
    // written through it.
    if (const std::optional<QByteArray> data = m_store.dataValue(Keys::keyboardShortcut)) {
        if (const auto shortcut = GlobalKeyboardShortcut::fromJson(*data); shortcut && shortcut->isSupported())
            return *shortcut;
    }
    return GlobalKeyboardShortcut::defaultShortcut();
}

void SettingsService::setKeyboardShortcut(const GlobalKeyboardShortcut &value)
{
    const GlobalKeyboardShortcut &stored = value.isSupported() ? value : GlobalKeyboardShortcut::defaultShortcut();
    m_store.setData(Keys::keyboardShortcut, stored.toJson());
    Q_EMIT changed();
}

// Writes the default out under the key instead of removing it, so a later change of the built-in
// default does not reach someone who restored it earlier.
void SettingsService::restoreDefaultShortcut()
{
    setKeyboardShortcut(GlobalKeyboardShortcut::defaultShortcut());
}

std::optional<SettingsStorageProblem> SettingsService::storageProblem() const
{
    return m_store.storageProblem();
}

bool SettingsService::showFramingGuides() const
{
    return m_store.boolValue(Keys::showFramingGuides);
}

void SettingsService::setShowFramingGuides(bool value)
{
    writeBool(Keys::showFramingGuides, value);
}

bool SettingsService::keepCameraControls() const
{
    return m_store.boolValue(Keys::keepCameraControls);
}

void SettingsService::setKeepCameraControls(bool value)
{
    writeBool(Keys::keepCameraControls, value);
}

QString SettingsService::Keys::cameraControls(const QString &cameraID)
{
    // The encoded id is plain ASCII, so fromLatin1() loses nothing. An id of "usb/1" gives
    // "cameraControls/usb%2F1", which keeps the only slash as the group separator.
    return cameraControlsGroup + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(cameraID));
}

namespace {

/// The largest whole number a JSON number (a double) holds exactly.
constexpr double largestExactInteger = 9007199254740992.0;

// Applied on reading and on writing alike, so a key the writer accepts is not dropped at the next
// read. Empty keys, capitals and dashes are refused. The pattern is built once, on the first call.
bool isControlKey(const QString &key)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,80}$"));
    return pattern.match(key).hasMatch();
}

} // namespace

CameraControlValues SettingsService::cameraControlValues(const QString &cameraID) const
{
    CameraControlValues values;
    const std::optional<QByteArray> data = m_store.dataValue(Keys::cameraControls(cameraID));
    if (!data)
        return values;
    // Malformed JSON gives a null document and a top-level array is no object; object() is empty
    // for both, so the loop does not run and the result is empty.
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    const QJsonObject object = document.object();
    for (auto entry = object.constBegin(); entry != object.constEnd(); ++entry) {
        // A bad entry costs only itself. isDouble() holds for JSON numbers alone, so the text
        // "128" and the value true are skipped.
        if (!isControlKey(entry.key()) || !entry.value().isDouble())
            continue;
        const double number = entry.value().toDouble();
        // Whole numbers only, within the range a double holds exactly (which also keeps out NaN).
        if (!(std::abs(number) <= largestExactInteger) || number != std::trunc(number))
            continue;
        // The range test has to come before this cast, since converting a double that qint64
        // cannot hold is undefined. 128.0 arrives here as 128, while 0.5 and 1e300 were skipped.
        values.insert(entry.key(), qint64(number));
    }
    return values;
}

// Reads, changes and rewrites the camera's whole JSON object, so entries that
// cameraControlValues() left out are gone from the store afterwards. The signal comes from
// setCameraControlValues(), once.
void SettingsService::setCameraControlValue(const QString &cameraID, const QString &controlKey, qint64 value)
{
    CameraControlValues values = cameraControlValues(cameraID);
    values.insert(controlKey, value);
    setCameraControlValues(cameraID, values);
}

void SettingsService::setCameraControlValues(const QString &cameraID, const CameraControlValues &values)
{
    QJsonObject object;
    for (auto value = values.constBegin(); value != values.constEnd(); ++value) {
        // Converted to double before std::abs, because the smallest qint64 has no positive
        // counterpart and its integer absolute value would overflow.
        if (isControlKey(value.key()) && std::abs(double(value.value())) <= largestExactInteger)
            object.insert(value.key(), double(value.value()));
    }
    // Tests the filtered object, not the input: a map holding only refused entries removes the key
    // just as an empty map does.
    if (object.isEmpty())
        m_store.removeValue(Keys::cameraControls(cameraID));
    else
        m_store.setData(Keys::cameraControls(cameraID), QJsonDocument(object).toJson(QJsonDocument::Compact));
    Q_EMIT changed();
}
