// SPDX-License-Identifier: MIT
#pragma once

#include "Utilities/GLibHandle.h"

#include <gst/gst.h>

#include <memory>
#include <utility>

/// Owning handles for GStreamer objects: each releases its object with the right call,
/// exactly once, whatever path a function leaves by.
namespace GstHandle {

struct ObjectUnref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
struct CapsUnref {
    void operator()(GstCaps *caps) const { gst_caps_unref(caps); }
};
struct SampleUnref {
    void operator()(GstSample *sample) const { gst_sample_unref(sample); }
};
struct MessageUnref {
    void operator()(GstMessage *message) const { gst_message_unref(message); }
};
struct StructureFree {
    void operator()(GstStructure *structure) const { gst_structure_free(structure); }
};

} // namespace GstHandle

/// A GstObject subclass (elements, pads, buses, devices, monitors), unreferenced when dropped.
template <typename T>
using GstObjectPtr = std::unique_ptr<T, GstHandle::ObjectUnref>;
using GstCapsPtr = std::unique_ptr<GstCaps, GstHandle::CapsUnref>;
using GstSamplePtr = std::unique_ptr<GstSample, GstHandle::SampleUnref>;
using GstMessagePtr = std::unique_ptr<GstMessage, GstHandle::MessageUnref>;
using GstStructurePtr = std::unique_ptr<GstStructure, GstHandle::StructureFree>;
using GErrorPtr = GLibHandle::ErrorPtr;
using GCharPtr = GLibHandle::StringPtr;

/// Takes a new reference to object (for borrowed pointers that must be kept).
template <typename T>
GstObjectPtr<T> gstRef(T *object)
{
    return GstObjectPtr<T>(object ? static_cast<T *>(gst_object_ref(object)) : nullptr);
}

/// Takes over a freshly made object: a floating reference (elements) is sunk into a full one, a
/// full one (buses and monitors, which sink themselves) is taken as it is.
template <typename T>
GstObjectPtr<T> gstAdoptFloating(T *object)
{
    if (object && g_object_is_floating(object))
        gst_object_ref_sink(object);
    return GstObjectPtr<T>(object);
}
