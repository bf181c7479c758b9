// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/CameraControl.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class CameraControlRow;
class CameraControlsModel;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

/// The picture controls beside the preview panel: the controls of the camera in use, in the
/// model's order, each a row of its own (see CameraControlRow), and a button that puts them all
/// back at the camera's defaults. While the controls are read, when no camera is in use, when the
/// camera has none and when they cannot be opened it says so instead.
///
/// A popup: a press anywhere outside it or Escape closes it, and nothing under it loses its
/// state; the preview keeps running. A press on the anchor (the button that opens it) closes it
/// without reaching the anchor, so that the button toggles it. It goes beside the anchor's window
/// where the screen has room, else over it, follows that window while it moves and closes when it
/// hides.
///
/// What the person changes is written at once, whoever changed it; what the model announces is
/// shown without being written back.
class CameraControlsPopover final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CameraControlsPopover)

public:
    static constexpr int popoverWidth = 300;
    /// Between the popover and the panel it stands beside, and between it and a screen edge.
    static constexpr int gap = 8;

    /// model must outlive the popover; anchor is the button that opens it, in the panel.
    CameraControlsPopover(CameraControlsModel &model, QWidget *anchor, QWidget *parent = nullptr);
    ~CameraControlsPopover() override;

    /// Places it beside the anchor's window, shows it and moves the keyboard focus into it.
    void open();

    /// Where a popover of size goes beside panel within the screen's available area (Qt
    /// coordinates): right of the panel, else left of it, where the whole popover fits; else over
    /// the panel along its right edge. Top-aligned with the panel, and kept inside available.
    static QRect placement(const QSize &size, const QRect &panel, const QRect &available);

    /// The text that stands in for the controls, or the last write's error under them; empty
    /// when there is nothing to say.
    QString statusText() const;
    QList<CameraControlRow *> rows() const { return m_rows; }
    QPushButton *resetButton() const { return m_resetButton; }

Q_SIGNALS:
    /// It closed, by whatever means.
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onControlsChanged();
    void onControlChanged(const CameraControl &control);
    void rebuildRows(const QList<CameraControl> &controls);
    void refreshStatus();
    void refreshReset();
    void fitAndPlace();
    /// The first control the keyboard reaches, else the popover itself.
    void focusFirstControl();
    QWidget *panel() const;

    CameraControlsModel &m_model;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_watchedPanel;
    QLabel *m_title;
    QLabel *m_status;
    QScrollArea *m_scroll;
    QWidget *m_rowsWidget;
    QVBoxLayout *m_rowsLayout;
    QList<CameraControlRow *> m_rows;
    QPushButton *m_resetButton;
};
