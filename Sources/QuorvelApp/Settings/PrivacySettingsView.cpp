// SPDX-License-Identifier: MIT
#include "Settings/PrivacySettingsView.h"

#include "App/AppEnvironment.h"
#include "Camera/CameraAuthorizing.h"
#include "Settings/ExternalLinks.h"
#include "Utilities/AppConstants.h"
#include "Utilities/DesktopWorkspace.h"
#include "Utilities/SystemSettingsOpener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

/// Widgets on the leading side of a row, at their own width, rather than stretched across it.
QWidget *leadingWidgets(std::initializer_list<QWidget *> widgets)
{
    // The container, and the buttons handed in, have no parent at first. The layout takes the
    // buttons into the container, and SettingsFormSection::addRow later puts the container into
    // its row, so Qt's parent chain ends up deleting them all.
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    layout->addStretch(1);
    return container;
}

} // namespace

// The permission is read in the initialiser list, before any widget exists, and shown once its
// label has been made. The environment is kept by reference, so it has to outlive the page.
PrivacySettingsView::PrivacySettingsView(AppEnvironment &environment, QWidget *parent)
    : SettingsFormPage(parent),
      m_environment(environment),
      m_permissionState(environment.cameraAuthorization.currentState())
{
    auto *openSettingsButton = new QPushButton(tr("Open Privacy Settings"));
    auto *refreshButton = new QPushButton(tr("Refresh Status"));
    auto *privacyPolicyButton = new QPushButton(tr("Open Privacy Policy"));
    openSettingsButton->setObjectName(QStringLiteral("openPrivacySettingsButton"));
    refreshButton->setObjectName(QStringLiteral("refreshPermissionButton"));
    privacyPolicyButton->setObjectName(QStringLiteral("openPrivacyPolicyButton"));

    SettingsFormSection *section = addSection();
    m_permissionValue = section->addValueRow(tr("Camera permission"));
    m_permissionValue->setObjectName(QStringLiteral("cameraPermissionValue"));
    section->addRow(SettingsFormText::note(
        tr("%1 works locally. It displays camera frames in a private preview layer, does not record video, does not "
           "capture still images, does not request microphone access, and does not upload camera frames.")
            .arg(AppConstants::appName)));
    section->addRow(leadingWidgets({openSettingsButton, refreshButton}));
    // Said where the button is, after a press that found nothing to start, rather than nothing at all.
    m_noSystemSettings = SettingsFormText::note(SystemSettingsOpener::nothingToOpenMessage());
    m_noSystemSettings->setObjectName(QStringLiteral("noPrivacySettingsNotice"));
    m_noSystemSettingsRow = section->addRow(m_noSystemSettings);
    // The whole row is hidden, not just the label in it: the row has a minimum height and margins
    // of its own that would leave a gap, and the section's paintEvent skips the hairline only for
    // hidden rows.
    m_noSystemSettingsRow->hide();
    section->addRow(leadingWidgets({privacyPolicyButton}));

    m_permissionValue->setText(displayName(m_permissionState));

    // Each press settles the notice anew: a failed start shows the row and copies its text to the
    // button's description, and a later successful one hides the row and clears the description.
    // The two change together, so what is seen and what is read out agree.
    connect(openSettingsButton, &QPushButton::clicked, this, [this, openSettingsButton] {
        const bool started = SystemSettingsOpener::openCameraPrivacy(m_environment.workspace);
        m_noSystemSettingsRow->setVisible(!started);
        // Also where a screen reader is, on the button that keeps the focus.
        openSettingsButton->setAccessibleDescription(started ? QString() : m_noSystemSettings->text());
    });
    connect(refreshButton, &QPushButton::clicked, this, &PrivacySettingsView::refreshPermission);
    // The result is dropped here: an address that is turned away opens nothing and leaves the page
    // as it was.
    connect(privacyPolicyButton, &QPushButton::clicked, this,
            [this] { openPrivacyPolicy(m_environment.workspace, AppConstants::privacyPolicyURLString); });
}

PrivacySettingsView::~PrivacySettingsView() = default;

// Static, with the workspace and address passed in, so it needs no page and touches no page state.
bool PrivacySettingsView::openPrivacyPolicy(DesktopWorkspace &workspace, const QString &address)
{
    // An empty URL is how webAddress turns an address down, so this check has to come before the
    // workspace is called.
    const QUrl url = ExternalLinks::webAddress(address);
    if (url.isEmpty())
        return false;
    // Whether a browser took it is the desktop's business; there is nothing to tell the user.
    workspace.openURL(url);
    return true;
}

void PrivacySettingsView::refreshPermission()
{
    // The stored state and the label change together, so that permissionState() keeps matching the
    // text on the page.
    m_permissionState = m_environment.cameraAuthorization.currentState();
    m_permissionValue->setText(displayName(m_permissionState));
}
