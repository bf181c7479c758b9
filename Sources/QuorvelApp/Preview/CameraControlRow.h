// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControl.h"

#include <QWidget>

class QAbstractButton;
class QLabel;
class QSlider;
class ControlComboBox;

/// One camera control in the picture controls: a labelled slider with its value as a number, a
/// switch, a menu, a push button for a control that acts once, or the value alone for a control
/// the camera does not let anyone write. A control that has no effect now (its auto mode is on)
/// or cannot be written while the camera streams is disabled, with a short note saying why.
///
/// It writes nothing itself: what the person chooses, by pointer, keyboard or accessibility
/// action, comes out as valueChosen. setControl shows a value without announcing it.
class CameraControlRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraControlRow)

public:
    /// How a control is shown; a control keeps its row only while it is shown the same way.
    enum class Kind { slider, toggle, menu, action, value };

    explicit CameraControlRow(const CameraControl &control, QWidget *parent = nullptr);
    ~CameraControlRow() override;

    static Kind kindFor(const CameraControl &control);
    /// How far Page Up and Page Down move a slider: about a tenth of the range, in whole steps.
    static qint64 pageStepFor(const CameraControl &control);

    quint32 controlId() const { return m_control.id; }
    const CameraControl &control() const { return m_control; }
    Kind kind() const { return m_kind; }
    /// The widget the person operates; none for a value that is only shown.
    QWidget *input() const { return m_input; }
    /// The short note beside a disabled control; empty while it is enabled.
    QString note() const;
    /// The value as the row shows it in text (the number beside a slider, a read-only value).
    QString valueText() const;

    /// Shows control's value and flags. A slider held by the pointer keeps its place, so that a
    /// value read back while the person drags does not pull it from under them.
    void setControl(const CameraControl &control);

Q_SIGNALS:
    void valueChosen(quint32 id, qint64 value);

private:
    void onSliderMoved(int position);
    void refresh();

    CameraControl m_control;
    Kind m_kind;
    QLabel *m_name = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_value = nullptr;
    QWidget *m_input = nullptr;
    QSlider *m_slider = nullptr;
    QAbstractButton *m_toggle = nullptr;
    ControlComboBox *m_menu = nullptr;
};
