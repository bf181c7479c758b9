// SPDX-License-Identifier: MIT
#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class QWindow;

/// The floating window that holds the preview: a frameless tool window that draws its own opaque,
/// rounded material, moves when its background is dragged and resizes from its edges. It stays off
/// the taskbar and the pager. Only the rounded corners are see-through, where a compositor blends
/// them; without one the panel is square. Its content carries the close control (the control
/// bar's close button).
class PreviewPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewPanel)

public:
    explicit PreviewPanel(QWidget *parent = nullptr);
    ~PreviewPanel() override;

    /// Makes content (which the panel then owns) fill the panel; the previous content is deleted.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    /// Whether a compositor blends the window with what lies under it. Without one transparent
    /// corners would show as black squares, so the panel draws itself square instead.
    void setComposited(bool composited);
    bool isComposited() const { return m_composited; }

    /// The edges a press at pos (in the panel's coordinates) resizes; none away from the edges.
    Qt::Edges resizeEdgesAt(const QPoint &pos) const;

    /// Corner radius of the material.
    static constexpr qreal cornerRadius = 14.0;
    /// How far from an edge a press still resizes.
    static constexpr int resizeMargin = 6;

Q_SIGNALS:
    /// The window manager asked to close the panel (Alt+F4). The panel
    /// does not hide by itself when someone is listening: the listener runs its hide steps.
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QPalette materialPalette() const;
    void updateMaterial();
    void watchWindow();
    void updateResizeCursor(Qt::Edges edges);

    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    /// The native window whose mouse events are looked at before any child widget sees them, so
    /// that the edges resize even where the content covers them.
    QPointer<QWindow> m_watchedWindow;
    Qt::Edges m_cursorEdges;
    bool m_composited = true;
};
