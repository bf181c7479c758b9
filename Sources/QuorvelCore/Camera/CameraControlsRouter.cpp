// SPDX-License-Identifier: MIT
#include "Camera/CameraControlsRouter.h"

namespace {

// Picks the backend registered for an address's kind and returns whatever its open call gives,
// using the kind names only in the error text for when there is no backend.
QString kindName(CameraControlsAddress::Kind kind)
{
    switch (kind) {
    case CameraControlsAddress::Kind::v4l2Node:
        return QStringLiteral("V4L2 device nodes");
    case CameraControlsAddress::Kind::pipeWireNode:
        return QStringLiteral("PipeWire nodes");
    }
    return QStringLiteral("this kind of address");
}

} // namespace

void CameraControlsRouter::setBackend(CameraControlsAddress::Kind kind, std::unique_ptr<CameraControlsPlatform> backend)
{
    m_backends[kind] = std::move(backend);
}

std::variant<std::unique_ptr<CameraControls>, CameraControlError>
CameraControlsRouter::open(const CameraControlsAddress &address)
{
    const auto backend = m_backends.find(address.kind);
    // A kind registered with a null pointer counts as having no backend, the same as one never
    // set.
    if (backend == m_backends.end() || !backend->second)
        return CameraControlError{
            CameraControlError::Code::failed,
            QStringLiteral("no backend opens the controls of %1 (%2)").arg(kindName(address.kind), address.node)};
    return backend->second->open(address);
}
