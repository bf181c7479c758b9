// SPDX-License-Identifier: MIT
#pragma once

#include "Preview/StatusContentView.h"

#include <functional>

/// Why camera access is missing.
enum class PermissionViewKind {
    /// The user has not been asked yet.
    notDetermined,
    /// The user refused.
    denied,
    /// A policy that the user cannot change blocks it.
    restricted,
};

/// Explains missing camera access and offers the one way out there is: asking, or opening the
/// privacy settings. A restriction offers nothing, so that content has no button.
class PermissionView final : public StatusContentView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionView)

public:
    /// action runs on each press of the button (or Return) of the kinds that have one. It returns
    /// false when the way out could not be taken (no privacy settings on this desktop), which the
    /// view then says in place of its message.
    PermissionView(PermissionViewKind kind, std::function<bool()> action, QWidget *parent = nullptr);

    PermissionViewKind kind() const { return m_kind; }

private:
    static Content contentFor(PermissionViewKind kind, std::function<void()> action);
    void sayThereIsNoWayOut();

    PermissionViewKind m_kind;
};
