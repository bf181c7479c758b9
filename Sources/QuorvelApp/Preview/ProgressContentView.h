// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class ProgressSpinner;

/// What the picture area shows while the camera is on its way (or on its way out): a spinner over
/// "Starting camera preview" on near-black.
class ProgressContentView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressContentView)

public:
    explicit ProgressContentView(QWidget *parent = nullptr);

    /// "Starting camera preview", whatever the state on the way.
    QString text() const;
    ProgressSpinner *spinner() const { return m_spinner; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProgressSpinner *m_spinner;
};
