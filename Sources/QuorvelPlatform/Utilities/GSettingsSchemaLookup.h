// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/GLibHandle.h"

#include <initializer_list>

/// Finding a desktop's GSettings schema before touching it: GSettings aborts the process when asked
/// for a schema that is not installed or for a key that the schema lacks, and another desktop's
/// schemas, or an older version of them, are never guaranteed to be there.
namespace GSettingsSchemaLookup {

/// The installed schema id (relocatable or not) when it has every one of keys; none otherwise,
/// and none where no schema source is set up at all.
GLibHandle::SettingsSchemaPtr find(const char *id, std::initializer_list<const char *> keys);

} // namespace GSettingsSchemaLookup
