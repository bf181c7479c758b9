// SPDX-License-Identifier: MIT
#pragma once

#include <QScrollArea>
#include <QWidget>

class QLabel;
class QVBoxLayout;

/// One group of a settings page: its rows inside a rounded, inset box, with a hairline between
/// rows, as desktop settings pages group their options.
class SettingsFormSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsFormSection)

public:
    explicit SettingsFormSection(QWidget *parent = nullptr);
    ~SettingsFormSection() override;

    /// A row that the widget fills on its own, such as a check box with its label or a note.
    QWidget *addRow(QWidget *widget);
    /// A row with label on the leading side and control on the trailing side; the label names the
    /// control for assistive technology and takes the focus to it. Returns the row.
    QWidget *addRow(const QString &label, QWidget *control);
    /// A row with a title on the leading side and a read-only value on the trailing side. Returns
    /// the value's label, which the page keeps to update it.
    QLabel *addValueRow(const QString &title, const QString &value = QString());

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_rows;
};

/// A settings page: its sections in a column, scrolled when the window is too small for them.
class SettingsFormPage : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsFormPage)

public:
    explicit SettingsFormPage(QWidget *parent = nullptr);
    ~SettingsFormPage() override;

    /// A new, empty section at the end of the page.
    SettingsFormSection *addSection();
    /// Any other widget at the end of the page, outside the sections.
    void addWidget(QWidget *widget);

private:
    QVBoxLayout *m_column;
};

/// The text styles of the settings pages.
namespace SettingsFormText {

/// A label for a short explanation under a group: the callout font, in the secondary colour, wrapped.
QLabel *note(const QString &text, QWidget *parent = nullptr);
/// The secondary colour of palette: its text colour faded towards the window's background, but no
/// further than a contrast of 4.5:1 to the window and to the groups' boxes allows.
QColor secondaryColor(const QPalette &palette);
/// Sets label's text colour to the secondary colour; again on each palette change.
void makeSecondary(QLabel &label);

} // namespace SettingsFormText
