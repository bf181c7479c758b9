// SPDX-License-Identifier: MIT
#include "Camera/CameraControlCatalog.h"

#include <QtGlobal>

#include <algorithm>
#include <iterator>

namespace {

// Maps the control numbers a camera reports to storage keys, translated names, a display order and
// the auto control that overrides a manual one. One static table feeds these lookups through
// entryFor(), and a row's position doubles as its rank. described() fills in the derived fields of
// a control that already has its id and reported name, while inDisplayOrder() sorts a whole list.
// A control without a row gets a key built from its name and number, keeps its reported label and
// sorts last.
struct Entry {
    quint32 id;
    // Chosen values are stored under this text, so changing it would cut them off from their
    // control.
    const char *key;
    const char *name;
    std::optional<quint32> autoMode;
};

using C = CameraControlCatalog;

// In display order. The names are marked here and translated in displayName.
const Entry entries[] = {
    {C::exposureAuto, "exposure_auto", QT_TRANSLATE_NOOP("CameraControlCatalog", "Exposure mode"), std::nullopt},
    {C::exposureAbsolute, "exposure_absolute", QT_TRANSLATE_NOOP("CameraControlCatalog", "Exposure"), C::exposureAuto},
    {C::exposureAutoPriority, "exposure_auto_priority",
     QT_TRANSLATE_NOOP("CameraControlCatalog", "Lower frame rate in low light"), std::nullopt},
    {C::backlightCompensation, "backlight_compensation",
     QT_TRANSLATE_NOOP("CameraControlCatalog", "Backlight compensation"), std::nullopt},
    {C::whiteBalanceAuto, "white_balance_temperature_auto",
     QT_TRANSLATE_NOOP("CameraControlCatalog", "Automatic white balance"), std::nullopt},
    {C::whiteBalanceTemperature, "white_balance_temperature",
     QT_TRANSLATE_NOOP("CameraControlCatalog", "White balance temperature"), C::whiteBalanceAuto},
    {C::brightness, "brightness", QT_TRANSLATE_NOOP("CameraControlCatalog", "Brightness"), std::nullopt},
    {C::contrast, "contrast", QT_TRANSLATE_NOOP("CameraControlCatalog", "Contrast"), std::nullopt},
    {C::gainAuto, "gain_automatic", QT_TRANSLATE_NOOP("CameraControlCatalog", "Automatic gain"), std::nullopt},
    {C::gain, "gain", QT_TRANSLATE_NOOP("CameraControlCatalog", "Gain"), C::gainAuto},
    {C::powerLineFrequency, "power_line_frequency", QT_TRANSLATE_NOOP("CameraControlCatalog", "Power line frequency"),
     std::nullopt},
    {C::focusAuto, "focus_auto", QT_TRANSLATE_NOOP("CameraControlCatalog", "Autofocus"), std::nullopt},
    {C::focusAbsolute, "focus_absolute", QT_TRANSLATE_NOOP("CameraControlCatalog", "Focus"), C::focusAuto},
    {C::zoomAbsolute, "zoom_absolute", QT_TRANSLATE_NOOP("CameraControlCatalog", "Zoom"), std::nullopt},
    {C::panAbsolute, "pan_absolute", QT_TRANSLATE_NOOP("CameraControlCatalog", "Pan"), std::nullopt},
    {C::tiltAbsolute, "tilt_absolute", QT_TRANSLATE_NOOP("CameraControlCatalog", "Tilt"), std::nullopt},
    {C::saturation, "saturation", QT_TRANSLATE_NOOP("CameraControlCatalog", "Saturation"), std::nullopt},
    {C::sharpness, "sharpness", QT_TRANSLATE_NOOP("CameraControlCatalog", "Sharpness"), std::nullopt},
    {C::gamma, "gamma", QT_TRANSLATE_NOOP("CameraControlCatalog", "Gamma"), std::nullopt},
    {C::hueAuto, "hue_auto", QT_TRANSLATE_NOOP("CameraControlCatalog", "Automatic hue"), std::nullopt},
    {C::hue, "hue", QT_TRANSLATE_NOOP("CameraControlCatalog", "Hue"), C::hueAuto},
};

const Entry *entryFor(quint32 id)
{
    const auto found =
        std::find_if(std::begin(entries), std::end(entries), [id](const Entry &e) { return e.id == id; });
    return found == std::end(entries) ? nullptr : found;
}

// The row index is the rank, 0 to 20 for the present table; ids without a row all share the next
// number, 21, which puts them at the end.
int rankOf(quint32 id)
{
    const Entry *entry = entryFor(id);
    return entry ? int(entry - std::begin(entries)) : int(std::size(entries));
}

} // namespace

QString CameraControlCatalog::keyFor(quint32 id, const QString &reportedName)
{
    if (const Entry *entry = entryFor(id))
        return QString::fromLatin1(entry->key);
    QString key;
    bool pendingSeparator = false;
    for (const QChar character : reportedName) {
        // Only ASCII letters and digits enter the key; everything else counts as a separator.
        if (character.isLetterOrNumber() && character.unicode() < 0x80) {
            // The underscore waits for the next kept character, so a run of separators gives one
            // underscore and none appears at either end.
            if (pendingSeparator && !key.isEmpty())
                key += QLatin1Char('_');
            pendingSeparator = false;
            key += character.toLower();
        } else {
            pendingSeparator = true;
        }
    }
    // A camera that names two controls alike, or one not at all, still gives each its own key.
    if (key.isEmpty())
        key = QStringLiteral("control");
    // The id, as eight hex digits, keeps equal names apart: id 31 named " LED (Mode)" becomes
    // "led_mode_0x0000001f".
    return key + QStringLiteral("_0x%1").arg(id, 8, 16, QLatin1Char('0'));
}

// Empty both for an id without a row and for a row that has no auto control.
std::optional<quint32> CameraControlCatalog::autoModeFor(quint32 id)
{
    const Entry *entry = entryFor(id);
    return entry ? entry->autoMode : std::nullopt;
}

bool CameraControlCatalog::manualTakesEffect(quint32 autoModeId, qint64 autoValue)
{
    // Exposure mode is a choice of several values, two of which leave the manual value in force;
    // for the other auto controls 0 means off.
    if (autoModeId == exposureAuto)
        return autoValue == exposureManual || autoValue == shutterPriority;
    return autoValue == 0;
}

QString CameraControlCatalog::displayName(const CameraControl &control)
{
    if (const Entry *entry = entryFor(control.id))
        return tr(entry->name);
    return control.reportedName;
}

QList<CameraControl> CameraControlCatalog::inDisplayOrder(QList<CameraControl> controls)
{
    // Controls without a row have equal ranks, so the sort must be stable to keep them in the
    // order they came in.
    std::stable_sort(controls.begin(), controls.end(),
                     [](const CameraControl &a, const CameraControl &b) { return rankOf(a.id) < rankOf(b.id); });
    return controls;
}

CameraControl CameraControlCatalog::described(CameraControl control)
{
    control.key = keyFor(control.id, control.reportedName);
    control.autoModeId = autoModeFor(control.id);
    return control;
}
