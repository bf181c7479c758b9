// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControlsPlatform.h"

#include <memory>

/// The controls of cameras that reach us through PipeWire: the PropInfo and Props params of the
/// camera's node, as PipeWire's V4L2 source publishes the controls of the V4L2 device behind it.
///
/// An address of Kind::pipeWireNode names the node by its object.serial (a decimal string) or by
/// its node.name. The node's properties are mapped back to V4L2 control ids (SPA_PROP_brightness
/// and the other named ones, SPA_PROP_START_CUSTOM plus the V4L2 id for the rest), so a control
/// has the same id and key as through the V4L2 device.
///
/// What PipeWire does not carry: the V4L2 flags (inactive, read-only, volatile, grabbed) and, from
/// PipeWire 0.3.65's V4L2 source, the values themselves (its Props hold only the device). A control
/// is then marked inactive from its auto mode's value as the catalog knows the link, and a node
/// whose Props hold no value for a control reports the value last written through this platform,
/// else the camera's default, and answers a write with the value the range and step allow.
///
/// Threading: open() is called on a worker thread without a Qt event loop; the controls it returns
/// are then moved to the GUI thread with moveToThread, and controls() and setValue() are called from
/// the worker thread. Every call waits for the daemon for a bounded time, never forever. The signals
/// are emitted on the thread the object lives on (queued to it from PipeWire's thread):
/// changedElsewhere when the node publishes a value that none of this object's writes asked for,
/// disconnected when the node is removed or the daemon goes away.
///
/// All platforms share nothing: each has one PipeWire thread and connection of its own, started on
/// the first open().
class PipeWireCameraControlsPlatform final : public CameraControlsPlatform
{
public:
    PipeWireCameraControlsPlatform();
    ~PipeWireCameraControlsPlatform() override;

    /// Reaches the daemon through fd (a connected socket, owned from then on) instead of the
    /// session's own, as in a sandbox where the camera portal hands out the remote. It must be a
    /// connection of its own: two clients on one socket garble each other. Call before open().
    void useRemote(int fd);

    std::variant<std::unique_ptr<CameraControls>, CameraControlError>
    open(const CameraControlsAddress &address) override;

    struct Connection;

private:
    std::shared_ptr<Connection> m_connection;
};
