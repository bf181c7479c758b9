// SPDX-License-Identifier: MIT
#include "Utilities/GSettingsSchemaLookup.h"

namespace GSettingsSchemaLookup {

GLibHandle::SettingsSchemaPtr find(const char *id, std::initializer_list<const char *> keys)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return {};
    // The default source is borrowed, so it is not released here, while the looked-up schema is a
    // new reference the handle owns. TRUE also searches the parent sources.
    GLibHandle::SettingsSchemaPtr schema(g_settings_schema_source_lookup(source, id, TRUE));
    if (!schema)
        return {};
    for (const char *key : keys) {
        if (!g_settings_schema_has_key(schema.get(), key))
            return {};
    }
    return schema;
}

} // namespace GSettingsSchemaLookup
