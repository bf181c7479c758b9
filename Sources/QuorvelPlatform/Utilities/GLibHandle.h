// SPDX-License-Identifier: MIT
#pragma once

#include <gio/gio.h>

#include <memory>

/// Owning handles for GLib and GIO values: each releases its value with the right call, exactly
/// once, whatever path a function leaves by.
namespace GLibHandle {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct Free {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct StrvFree {
    void operator()(gchar **strings) const { g_strfreev(strings); }
};
struct VariantUnref {
    void operator()(GVariant *value) const { g_variant_unref(value); }
};
struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
struct SettingsSchemaUnref {
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};

/// A GObject (GSettings and the like), unreferenced when dropped.
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;
/// A string GLib hands over for the caller to g_free().
using StringPtr = std::unique_ptr<gchar, Free>;
/// A NULL-terminated string array GLib hands over for the caller to g_strfreev().
using StrvPtr = std::unique_ptr<gchar *, StrvFree>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using SettingsSchemaPtr = std::unique_ptr<GSettingsSchema, SettingsSchemaUnref>;

} // namespace GLibHandle
