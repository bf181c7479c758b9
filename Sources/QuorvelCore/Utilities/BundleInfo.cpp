// SPDX-License-Identifier: MIT
#include "Utilities/BundleInfo.h"

#include "Utilities/BuildConfig.h"

namespace BundleInfo {

// Packs the compiled-in version texts into a map and looks texts up in such maps.
QVariantMap current()
{
    return {
        {shortVersionKey, QString::fromUtf8(BuildConfig::version)},
        {versionKey, QString::fromUtf8(BuildConfig::buildNumber)},
    };
}

QString stringValue(const QVariantMap &info, const QString &key, const QString &fallback)
{
    const auto found = info.constFind(key);
    // The type is tested first because toString() would convert a number to its digits.
    if (found == info.constEnd() || found->typeId() != QMetaType::QString)
        return fallback;
    return found->toString();
}

} // namespace BundleInfo
