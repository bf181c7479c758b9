// SPDX-License-Identifier: MIT
#include "Preview/CameraControlRow.h"

#include "Camera/CameraControlCatalog.h"
#include "Preview/ControlComboBox.h"
#include "Preview/PreviewFonts.h"
#include "Settings/SettingsForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

/// A slider's positions are ints; a 64-bit control (rare among picture controls) is shown within them.
int toPosition(qint64 value)
{
    // Clamping comes before the cast, so 5,000,000,000 becomes 2,147,483,647 instead of losing its
    // upper bits.
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

QString numberText(qint64 value)
{
    return QLocale().toString(value);
}

} // namespace

// Builds the widgets for one kind, chosen here and never changed, and leaves values, ranges and
// enabled state to the closing refresh(). The signal connections already exist by then, which is
// why refresh() blocks the slider's and the check box's signals while it fills them.
CameraControlRow::CameraControlRow(const CameraControl &control, QWidget *parent)
    : QWidget(parent),
      m_control(control),
      m_kind(kindFor(control)),
      m_name(new QLabel(CameraControlCatalog::displayName(control), this)),
      m_note(new QLabel(this))
{
    setObjectName(QStringLiteral("cameraControl_") + control.key);
    const QString name = CameraControlCatalog::displayName(control);
    SettingsFormText::makeSecondary(*m_note);
    m_note->setObjectName(QStringLiteral("note"));
    m_note->setFont(PreviewFonts::caption(font()));
    m_note->setWordWrap(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    column->addLayout(header);

    switch (m_kind) {
    case Kind::slider:
        m_slider = new QSlider(Qt::Horizontal, this);
        m_input = m_slider;
        m_value = new QLabel(this);
        m_value->setObjectName(QStringLiteral("value"));
        m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Wide enough for either end of the range, so that the header does not shift while dragging.
        m_value->setMinimumWidth(std::max(m_value->fontMetrics().horizontalAdvance(numberText(control.minimum)),
                                          m_value->fontMetrics().horizontalAdvance(numberText(control.maximum))));
        header->addWidget(m_name);
        header->addStretch(1);
        header->addWidget(m_value);
        column->addWidget(m_note);
        column->addWidget(m_slider);
        // Whoever moves it: the pointer, the arrow and page keys, or a screen reader's value.
        connect(m_slider, &QSlider::valueChanged, this, &CameraControlRow::onSliderMoved);
        break;
    case Kind::toggle: {
        auto *toggle = new QCheckBox(name, this);
        m_toggle = toggle;
        m_input = toggle;
        // The check box carries the name as its own text, so the separate label would show it
        // twice.
        m_name->hide();
        header->addWidget(toggle);
        header->addStretch(1);
        column->addWidget(m_note);
        connect(toggle, &QCheckBox::toggled, this,
                [this](bool checked) { Q_EMIT valueChosen(m_control.id, checked ? 1 : 0); });
        break;
    }
    case Kind::menu:
        m_menu = new ControlComboBox(this);
        m_input = m_menu;
        // Filled before the signal is connected: the first entry added to an empty combo box
        // becomes current, which would otherwise be announced as a choice.
        for (const CameraControlMenuItem &item : control.menuItems)
            m_menu->addItem(item.label, item.index);
        // The menu takes what the name leaves, and shortens a long entry there.
        m_menu->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        header->addWidget(m_name);
        header->addWidget(m_menu, 1);
        column->addWidget(m_note);
        connect(m_menu, &QComboBox::currentIndexChanged, this, [this](int index) {
            // The index is -1 when no entry is current, and then there is no value to announce.
            // The value sent is the entry's stored index, not its position in the list, as the two
            // can differ when a menu has gaps.
            if (index >= 0)
                Q_EMIT valueChosen(m_control.id, m_menu->itemData(index).toLongLong());
        });
        break;
    case Kind::action: {
        auto *button = new QPushButton(name, this);
        m_toggle = button;
        m_input = button;
        m_name->hide();
        header->addWidget(button);
        header->addStretch(1);
        column->addWidget(m_note);
        // A button control holds no value: any write makes the camera act once.
        connect(button, &QPushButton::clicked, this, [this] { Q_EMIT valueChosen(m_control.id, 1); });
        break;
    }
    case Kind::value:
        m_value = new QLabel(this);
        m_value->setObjectName(QStringLiteral("value"));
        m_value->setAccessibleName(name);
        m_value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        header->addWidget(m_name);
        header->addStretch(1);
        header->addWidget(m_value);
        break;
    }
    // A row of kind value has no input, so it skips this, and refresh() tests m_input for the same
    // reason.
    if (m_input) {
        m_input->setObjectName(QStringLiteral("input"));
        m_input->setAccessibleName(name);
        m_name->setBuddy(m_input);
    }
    refresh();
}

CameraControlRow::~CameraControlRow() = default;

CameraControlRow::Kind CameraControlRow::kindFor(const CameraControl &control)
{
    // Read-only is tested before the type, so a read-only boolean becomes a text value rather than
    // a switch.
    if (control.flags.testFlag(CameraControl::readOnly))
        return Kind::value;
    switch (control.type) {
    case CameraControlType::integer:
        return Kind::slider;
    case CameraControlType::boolean:
        return Kind::toggle;
    case CameraControlType::menu:
        return Kind::menu;
    case CameraControlType::button:
        return Kind::action;
    }
    // Reached only by a type that none of the cases names; it is shown without a way to write it.
    return Kind::value;
}

// Counts the steps in the range, takes a tenth rounded to the nearest whole number, and turns that
// back into control units. For 0 to 255 in steps of 1, (255 + 5) / 10 gives 26; for 2800 to 6500
// in steps of 10, 370 steps give 37, so a page is 370. A range of 3 steps would round to 0 and is
// raised to one step.
qint64 CameraControlRow::pageStepFor(const CameraControl &control)
{
    // A step of 0 counts as 1, which also keeps the division below from dividing by zero.
    const qint64 step = std::max<qint64>(1, control.step);
    const qint64 steps = std::max<qint64>(0, control.maximum - control.minimum) / step;
    return std::max<qint64>(1, (steps + 5) / 10) * step;
}

QString CameraControlRow::note() const
{
    return m_note->text();
}

QString CameraControlRow::valueText() const
{
    return m_value ? m_value->text() : QString();
}

// Replaces the whole control, but the kind, the name and the menu entries stay as the constructor
// made them. The new control must therefore be shown the same way as the old one; a different kind
// needs a new row.
void CameraControlRow::setControl(const CameraControl &control)
{
    m_control = control;
    refresh();
}

void CameraControlRow::onSliderMoved(int position)
{
    // The pointer can stop between steps; the camera takes the nearest one.
    const qint64 value = m_control.validated(position).value_or(position);
    // Moves the handle onto the accepted value. Without the blocker, setValue would emit
    // valueChanged and enter this slot again.
    if (value != position) {
        const QSignalBlocker blocker(m_slider);
        m_slider->setValue(toPosition(value));
    }
    m_value->setText(numberText(value));
    // Several positions can settle on one value: if 47 and 48 both become 50, only the first is
    // announced.
    if (value == m_control.value)
        return;
    // Stored before the signal, so that a receiver calling control() sees the new value and the
    // next move is compared with it.
    m_control.value = value;
    Q_EMIT valueChosen(m_control.id, value);
}

// Brings every widget in line with m_control. The note decides the enabled state too: an empty
// note means the control can be operated.
void CameraControlRow::refresh()
{
    const CameraControl &control = m_control;
    QString note;
    if (!control.flags.testFlag(CameraControl::readOnly)) {
        // Inactive wins when both flags are set, so only one reason is shown.
        if (control.flags.testFlag(CameraControl::inactive))
            note = tr("Set automatically");
        else if (control.flags.testFlag(CameraControl::grabbed))
            note = tr("Locked while the camera streams");
    }
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    if (m_input) {
        m_input->setEnabled(note.isEmpty());
        m_input->setAccessibleDescription(note);
    }
    m_name->setEnabled(note.isEmpty());

    switch (m_kind) {
    case Kind::slider: {
        // setRange can move the current value into the new range, and setValue changes it
        // outright; unblocked, either would reach onSliderMoved and come out as the person's
        // choice.
        const QSignalBlocker blocker(m_slider);
        m_slider->setRange(toPosition(control.minimum), toPosition(control.maximum));
        m_slider->setSingleStep(toPosition(std::max<qint64>(1, control.step)));
        m_slider->setPageStep(toPosition(pageStepFor(control)));
        // While the handle is held, the number stays with it as well, so the two agree. m_control
        // already has the new value, and the next move is compared with that.
        if (!m_slider->isSliderDown()) {
            m_slider->setValue(toPosition(control.value));
            m_value->setText(numberText(control.value));
        }
        break;
    }
    case Kind::toggle: {
        // setChecked emits toggled when the state changes, which would send the camera's own value
        // back as a choice.
        const QSignalBlocker blocker(m_toggle);
        m_toggle->setChecked(control.value != 0);
        break;
    }
    case Kind::menu:
        // findData looks the value up among the entries' stored indexes and gives -1 when none has
        // it.
        m_menu->showEntry(m_menu->findData(control.value));
        break;
    case Kind::action:
        break;
    case Kind::value: {
        // The plain number is the fallback: it stays for integers and for a menu value that
        // matches no entry.
        QString text = numberText(control.value);
        if (control.type == CameraControlType::boolean) {
            text = control.value != 0 ? tr("On") : tr("Off");
        } else if (control.type == CameraControlType::menu) {
            for (const CameraControlMenuItem &item : control.menuItems) {
                if (item.index == control.value)
                    text = item.label;
            }
        }
        m_value->setText(text);
        break;
    }
    }
}
