// SPDX-License-Identifier: MIT
#pragma once

#include "Desktop/DeviceNodeCameraAuthorization.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class CameraAuthorizationPlatform;
class PortalCameraAuthorization;

/// Makes the camera authorization this run needs, and owns it. The desktop portal's, where the
/// application runs in a Flatpak sandbox (where the device nodes are not the camera's gate), or
/// where no camera node can be opened but the session bus offers the portal's Camera interface
/// (cameras that only PipeWire shows); the device nodes', as outside a sandbox, otherwise.
class CameraAuthorizationChooser final
{
public:
    enum class Choice { deviceNodes, portal };

    /// Where the chooser looks; tests give their own.
    struct Environment {
        /// The file Flatpak puts at the root of every sandbox.
        QString sandboxMarker;
        /// The video4linux nodes, and whether the user may open one for reading and writing.
        QString deviceDirectory;
        DeviceNodeCameraAuthorization::AccessCheck canOpen;
        /// The QDBusConnection to ask, by name; empty for the session bus.
        QString connectionName;
        /// How long the one question to the bus may take, asked only where no node opens.
        std::chrono::milliseconds probeTimeout;
        /// How long the portal's permission dialog may go unanswered.
        std::chrono::milliseconds responseTimeout;
    };

    /// The process's own: /.flatpak-info, /dev and the session bus.
    static Environment systemEnvironment();

    /// The rule. portalOffersCamera is asked only where the answer decides.
    static Choice decide(bool sandboxed, bool nodeReachable, const std::function<bool()> &portalOffersCamera);

    /// Looks at the environment and makes the chosen authorization. Outside a sandbox with no node
    /// to open, that asks the bus once and waits for its answer, for at most probeTimeout.
    CameraAuthorizationChooser();
    explicit CameraAuthorizationChooser(const Environment &environment);
    ~CameraAuthorizationChooser();
    CameraAuthorizationChooser(const CameraAuthorizationChooser &) = delete;
    CameraAuthorizationChooser &operator=(const CameraAuthorizationChooser &) = delete;

    Choice choice() const { return m_choice; }
    CameraAuthorizationPlatform &platform() const { return *m_platform; }
    /// The portal's authorization where that was chosen (whose PipeWire remote the camera then
    /// connects through); null otherwise.
    PortalCameraAuthorization *portal() const { return m_portal; }

    /// Whether a camera node in directory opens for reading and writing.
    static bool hasReachableNode(const QString &directory, const DeviceNodeCameraAuthorization::AccessCheck &canOpen);
    /// Whether the bus answers for the portal's Camera interface (its IsCameraPresent reads).
    static bool portalOffersCamera(const QString &connectionName, std::chrono::milliseconds timeout);

private:
    Choice m_choice;
    std::unique_ptr<CameraAuthorizationPlatform> m_platform;
    PortalCameraAuthorization *m_portal = nullptr;
};
