// SPDX-License-Identifier: MIT
#include "Camera/CameraSessionError.h"

#include <QCoreApplication>

// Turns camera errors and failure causes into two kinds of text: translated sentences for the
// user, and fixed names for the log. The two description functions look their text up with
// QCoreApplication::translate at the time of the call, so the result follows the translators
// installed then. Both caseName overloads return untranslated literals, which keeps log lines the
// same in every language. A cause with no advice of its own falls back to the general error
// description, so the user still gets a sentence.
QString errorDescription(CameraSessionError error)
{
    // The general line is set first, so a case that only breaks keeps it. QT_TRANSLATE_NOOP merely
    // marks the literal for lupdate; the lookup happens once, at the end.
    const char *text = QT_TRANSLATE_NOOP("CameraSessionError", "Quorvel could not start the camera preview.");
    switch (error) {
    case CameraSessionError::permissionDenied:
        text = QT_TRANSLATE_NOOP("CameraSessionError", "Camera access is turned off for Quorvel.");
        break;
    case CameraSessionError::permissionRestricted:
        text =
            QT_TRANSLATE_NOOP("CameraSessionError", "Camera access is restricted by the system or an administrator.");
        break;
    case CameraSessionError::noCameraAvailable:
        text = QT_TRANSLATE_NOOP("CameraSessionError", "No camera is connected.");
        break;
    case CameraSessionError::deviceUnavailable:
        text = QT_TRANSLATE_NOOP("CameraSessionError", "The selected camera is unavailable.");
        break;
    // These three share the general line; caseName still tells them apart in the log.
    case CameraSessionError::cannotCreateInput:
    case CameraSessionError::cannotAddInput:
    case CameraSessionError::configurationFailed:
        break;
    }
    // The context must match the one in the macros above, or the lookup finds no translation and
    // returns the source text.
    return QCoreApplication::translate("CameraSessionError", text);
}

QString caseName(CameraSessionError error)
{
    switch (error) {
    case CameraSessionError::permissionDenied:
        return QStringLiteral("permissionDenied");
    case CameraSessionError::permissionRestricted:
        return QStringLiteral("permissionRestricted");
    case CameraSessionError::noCameraAvailable:
        return QStringLiteral("noCameraAvailable");
    case CameraSessionError::deviceUnavailable:
        return QStringLiteral("deviceUnavailable");
    case CameraSessionError::cannotCreateInput:
        return QStringLiteral("cannotCreateInput");
    case CameraSessionError::cannotAddInput:
        return QStringLiteral("cannotAddInput");
    case CameraSessionError::configurationFailed:
        return QStringLiteral("configurationFailed");
    }
    // Reached only by a value that is no enumerator; the result is then a null string.
    return QString();
}

QString failureAdvice(CameraFailureCause cause)
{
    switch (cause) {
    case CameraFailureCause::inUse:
        return QCoreApplication::translate("CameraSessionError",
                                           "Another application is using the camera. Close it, then try again.");
    case CameraFailureCause::disconnected:
        return QCoreApplication::translate("CameraSessionError",
                                           "The camera was unplugged. Plug it in again or choose another camera.");
    case CameraFailureCause::noUsableFormat:
        return QCoreApplication::translate(
            "CameraSessionError", "The camera offers no picture format Quorvel can show. Choose another camera.");
    case CameraFailureCause::accessDenied:
        return QCoreApplication::translate(
            "CameraSessionError",
            "The system does not let Quorvel open the camera. Check that your account may use cameras, then try "
            "again.");
    case CameraFailureCause::unknown:
        break;
    }
    // configurationFailed has no text of its own, so unknown ends up with the general "could not
    // start" line.
    return errorDescription(CameraSessionError::configurationFailed);
}

QString caseName(CameraFailureCause cause)
{
    switch (cause) {
    case CameraFailureCause::unknown:
        return QStringLiteral("unknown");
    case CameraFailureCause::inUse:
        return QStringLiteral("inUse");
    case CameraFailureCause::disconnected:
        return QStringLiteral("disconnected");
    case CameraFailureCause::noUsableFormat:
        return QStringLiteral("noUsableFormat");
    case CameraFailureCause::accessDenied:
        return QStringLiteral("accessDenied");
    }
    return QString();
}
