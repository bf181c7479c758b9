// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/LightingCheck.h"

#include <QPointer>
#include <QWidget>

class CameraControlsModel;

/// The lighting hint over the picture: what is wrong with the light, in bold, and what to do about
/// it below, white in a dark rounded capsule that stays readable on a bright picture as on a dark
/// one. Hidden while the lighting is fine. To assistive technology it is a notification named by
/// both lines, announced again whenever the hint changes.
///
/// Where the camera has a control that fixes the problem, the advice points at it: a picture lit
/// from behind, from a camera whose backlight compensation can be turned on, says to turn it on
/// in the picture controls.
class LightingHintBadge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LightingHintBadge)

public:
    explicit LightingHintBadge(QWidget *parent = nullptr);

    /// Shows the hint for verdict; fine hides it.
    void setVerdict(LightingVerdict verdict);
    /// The controls of the camera in use, which the advice may point at; none leaves the advice
    /// the lighting's own. The model must outlive the badge or be destroyed first.
    void setCameraControls(CameraControlsModel *model);
    LightingVerdict verdict() const { return m_verdict; }
    QString title() const { return m_title; }
    QString advice() const { return m_advice; }

    /// The size the badge takes when it may be at most maxWidth wide: the advice wraps to fit.
    QSize sizeForWidth(int maxWidth) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateFonts();
    void updateTexts();
    /// Whether the camera has a writable backlight compensation control that is off.
    bool backlightCompensationCanHelp() const;
    QRect contentRect() const;

    LightingVerdict m_verdict = LightingVerdict::fine;
    QString m_title;
    QString m_advice;
    QFont m_titleFont;
    QPointer<CameraControlsModel> m_cameraControls;
};
