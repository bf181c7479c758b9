// SPDX-License-Identifier: MIT
#include "Shortcuts/ShortcutRecorderView.h"
#include "Utilities/AppearanceColorScheme.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <vector>

#ifndef QUORVEL_SCREENSHOT_DIR
#error "QUORVEL_SCREENSHOT_DIR names the directory the screenshots go to"
#endif

namespace {

using Modifiers = GlobalKeyboardShortcut::Modifiers;

// X11's modifier masks, as the native modifiers of a key event carry them.
constexpr quint32 shiftMask = 0x1;
// Set in a single row of the table below, to show that a locked keyboard state does not end up in
// the recorded modifiers.
constexpr quint32 lockMask = 0x2;
constexpr quint32 controlMask = 0x4;
constexpr quint32 mod1Mask = 0x8;
// Pairs with the keypad row, where this bit is set in the native state and yet absent from the
// expected modifiers.
constexpr quint32 mod2Mask = 0x10;
// In the presses below, mod4Mask goes with Qt::MetaModifier and mod1Mask with Qt::AltModifier. A
// new press should set both views of the same keys, unless it means to leave the native state out.
constexpr quint32 mod4Mask = 0x40;

/// Ctrl+Shift+J: where each recording starts, so that recording the default shows as a change.
GlobalKeyboardShortcut startingShortcut()
{
    // Differs from the default in key code (44 against 45), character and modifiers, so a
    // comparison with either shortcut cannot pass by accident. Checks that nothing was recorded
    // compare with this value.
    return GlobalKeyboardShortcut(44, QStringLiteral("J"), Modifiers::control | Modifiers::shift);
}

// The arguments of one key event, handed on by press(). Callers fill the members by position in
// braces, so their order must stay. autoRepeat comes last because it has a default, and presses
// that leave it out are first presses.
struct KeyPress {
    int key;
    Qt::KeyboardModifiers modifiers;
    // Becomes the event's native scan code. Rows that record expect this very number back as the
    // shortcut's key code, and 0 stands for a press that carries none.
    quint32 scanCode;
    quint32 keysym;
    quint32 nativeModifiers;
    // What the press would type. With Ctrl held this may be a control character, and for function
    // and arrow keys it is empty, so the expected names of such keys cannot come from it.
    QString text;
    bool autoRepeat = false;
};

/// Ctrl+Alt+Super+K as X11 reports it: key code 45, keysym k, and a control character as text.
KeyPress defaultCombination()
{
    // Ctrl turns the letter into a control character by keeping its low five bits: K is 0x4b, and
    // 0x4b & 0x1f gives the 0x0b used as text here. A recorder that took its letter from the text
    // would have nothing to show.
    return {Qt::Key_K,
            Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier,
            45,
            0x6b,
            controlMask | mod1Mask | mod4Mask,
            QStringLiteral("\x0b")};
}

/// Delivers a key press and its release the way the platform plugin does: Qt first offers the
/// press to the focus as a shortcut override, and only when no shortcut takes it hands the press to
/// the window, which passes it to its focus widget and from there up to the parents that want it.
void press(QWidget &window, const KeyPress &key)
{
    // A widget has a window handle once its native window exists, so the window must have been
    // shown before press() is called. The handle is kept for the release, which follows even when
    // the press has hidden the dialog.
    QWindow *handle = window.windowHandle();
    // Returns true when a shortcut took the key. When the focus widget accepts the override, the
    // shortcuts are not tried, the call returns false and the press follows below. This is how a
    // listening recorder can get Ctrl+Alt+Super+L ahead of the dialog's QShortcut. The override
    // carries no scan code or keysym; those come with the press.
    if (!qt_sendShortcutOverrideEvent(handle, 0, key.key, key.modifiers, key.text, key.autoRepeat)) {
        QKeyEvent pressed(QEvent::KeyPress, key.key, key.modifiers, key.scanCode, key.keysym, key.nativeModifiers,
                          key.text, key.autoRepeat);
        // An event built by hand counts as sent by the application. The flag marks it as coming
        // from the window system, like a key pressed on the keyboard.
        QSpontaneKeyEvent::setSpontaneous(&pressed);
        QGuiApplication::sendEvent(handle, &pressed);
    }
    // Sent whether or not a shortcut took the press, and with the same modifiers, since X11
    // reports the state from before the event. A test that needs a press without its release has
    // to send the event itself.
    QKeyEvent released(QEvent::KeyRelease, key.key, key.modifiers, key.scanCode, key.keysym, key.nativeModifiers,
                       key.text, key.autoRepeat);
    QSpontaneKeyEvent::setSpontaneous(&released);
    QGuiApplication::sendEvent(handle, &released);
}

/// Counts the paint events of a widget.
class PaintCounter final : public QObject
{
public:
    // The counter sees events through a filter and does not own the widget. Qt drops the filter
    // when the counter is destroyed.
    explicit PaintCounter(QWidget &widget) { widget.installEventFilter(this); }
    int count() const { return m_count; }

protected:
    // Runs before the widget handles the event, so the count rises just before the painting is
    // done.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        // Returning true would swallow the event, and the widget would no longer paint or react to
        // anything.
        return false;
    }

private:
    // Counts from the installation of the filter and is not reset, so a test takes a reading first
    // and looks for a rise above it.
    int m_count = 0;
};

/// A dialog as the settings window would hold the recorder: a text field before it, a default
/// button after it and a window shortcut of its own. It records what reached each of them.
class RecorderDialog final
{
public:
    // Members are initialised in the order of their declaration, so dialog exists before its
    // address goes to the children. Qt's tab order follows the creation of the widgets: Tab goes
    // from field to recorder to button, on which the Tab rows rely.
    RecorderDialog()
        : field(new QLineEdit(&dialog)),
          recorder(new ShortcutRecorderView(&dialog)),
          button(new QPushButton(QStringLiteral("OK"), &dialog)),
          shortcut(new QShortcut(QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::Key_L),
                                 &dialog))
    {
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(field);
        layout->addWidget(recorder);
        layout->addWidget(button);
        // A Return that no focused widget keeps clicks this button and closes the dialog as
        // accepted. That makes a Return leaking out of the recorder visible in results.
        button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
        // Runs for accepting as well as rejecting, so one list tells both apart and also shows
        // whether the dialog ended twice.
        QObject::connect(&dialog, &QDialog::finished, &dialog, [this](int result) { results.push_back(result); });
        QObject::connect(shortcut, &QShortcut::activated, &dialog, [this] { ++shortcutActivations; });
        // The dialog is the context object of the recorder's connections. The destructor
        // disconnects by that pair of sender and receiver, so a further connection needs the same
        // context to be covered by it.
        QObject::connect(recorder, &ShortcutRecorderView::shortcutRecorded, &dialog,
                         [this](const GlobalKeyboardShortcut &recorded) { recordings.push_back(recorded); });
        QObject::connect(recorder, &ShortcutRecorderView::shortcutRefused, &dialog,
                         [this](const QString &reason) { refusals.append(reason); });
        QObject::connect(recorder, &ShortcutRecorderView::listeningChanged, &dialog,
                         [this](bool isListening) { listening.push_back(isListening); });
        // Turns the beep into a number the tests can compare: one for a refused press, none for a
        // recorded or ignored one.
        recorder->setBeepHandler([this] { ++beeps; });
        // Comes after the connections on purpose. Were setting a shortcut reported as a recording,
        // it would land in recordings here, and the tests that expect an empty list would fail.
        recorder->setShortcut(startingShortcut());
    }

    // The dialog's children go before it, and the recorder reports the end of listening on the way.
    ~RecorderDialog() { QObject::disconnect(recorder, nullptr, &dialog, nullptr); }
    // The lambdas hold this and the children point to dialog's address, so a copied or moved
    // fixture would leave both aimed at the old object.
    Q_DISABLE_COPY_MOVE(RecorderDialog)

    /// Shows the dialog as the active window with focus on focused.
    bool showWithFocusOn(QWidget *focused)
    {
        // A widget has keyboard focus only in the active window, so the order is show, activate,
        // wait, and then set the focus. Setting it earlier would leave hasFocus() false until the
        // window becomes active.
        dialog.show();
        dialog.activateWindow();
        if (!QTest::qWaitForWindowActive(&dialog))
            return false;
        focused->setFocus(Qt::OtherFocusReason);
        // Read back instead of assumed, because a disabled widget, for instance, does not take the
        // focus. Callers wrap the result in QVERIFY and stop there.
        return focused->hasFocus();
    }

    /// Shows the dialog with the recorder clicked, listening.
    bool showListening()
    {
        // Starts with the focus on the field, so the click itself has to bring the focus to the
        // recorder as well as start the listening.
        if (!showWithFocusOn(field))
            return false;
        QTest::mouseClick(recorder, Qt::LeftButton);
        return recorder->hasFocus() && recorder->isListening();
    }

    // Must stay the first member: the pointers below are initialised with its address. Members are
    // destroyed in reverse order, so the lists are gone before dialog deletes the recorder, and a
    // signal arriving then would write to a dead vector. The destructor's disconnect prevents
    // that.
    QDialog dialog;
    QLineEdit *field;
    ShortcutRecorderView *recorder;
    QPushButton *button;
    QShortcut *shortcut;
    // The result codes of finished(), in order. Empty means that the dialog has not been accepted
    // or rejected, which is how the tests tell that a key did not reach it.
    std::vector<int> results;
    std::vector<GlobalKeyboardShortcut> recordings;
    QStringList refusals;
    // The arguments of listeningChanged in order. A complete run reads {true, false}, and a second
    // report of the same end would add a third entry.
    std::vector<bool> listening;
    int shortcutActivations = 0;
    int beeps = 0;
};

/// The rectangle of the pixels that differ clearly from background, the text's ink; the outermost
/// inset pixels, where the border and the focus ring lie, are left out.
QRect inkBounds(const QImage &image, const QColor &background, int inset)
{
    // Starts as a null rectangle, which a union ignores, so the first ink pixel sets the bounds.
    // Without any ink the result stays empty, and the caller has to check for that.
    QRect bounds;
    // Both loops skip inset pixels at each side. With an inset of 3 and a height of 30, rows 3 to
    // 26 are read.
    for (int y = inset; y < image.height() - inset; ++y) {
        for (int x = inset; x < image.width() - inset; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - background.red()) +
                                 std::abs(pixel.green() - background.green()) +
                                 std::abs(pixel.blue() - background.blue());
            // The distance is the sum over three channels, from 0 to 765. On white, a grey of 225
            // gives 3 * 30 = 90 and does not count, while 224 gives 93 and does. Faint antialiased
            // edges therefore stay outside the bounds.
            if (distance > 90)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

/// The pixel of image farthest from background: the core of the text's strokes.
QColor strongestInk(const QImage &image, const QColor &background, int inset)
{
    // Starting from the background means that a picture without text returns the background
    // itself, which then fails the comparison with the text colour.
    QColor strongest = background;
    int best = 0;
    for (int y = inset; y < image.height() - inset; ++y) {
        for (int x = inset; x < image.width() - inset; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - background.red()) +
                                 std::abs(pixel.green() - background.green()) +
                                 std::abs(pixel.blue() - background.blue());
            // Strictly greater, so among equally distant pixels the first one in reading order
            // stays.
            if (distance > best) {
                best = distance;
                strongest = pixel;
            }
        }
    }
    return strongest;
}

// Compares channel by channel, limits included, and ignores alpha. With a tolerance of 4,
// 251,251,251 is near white although the channels differ by 12 in sum, so these tolerances cannot
// be compared with the distances used for the ink.
bool isNear(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

// grab() renders a widget that was not shown too, so a recorder without a window can be measured.
// The fixed format matters for comparing two pictures, since images of different formats do not
// compare equal.
QImage picture(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// What a key did outside the recorder. none means that the dialog stayed open, the focus stayed
// where it was and the window shortcut did not fire. The recorder itself may still have reacted,
// as when Return starts the listening.
enum class Effect { none, rejected, accepted, focusMoved, shortcutActivated };
/// Where the keyboard focus is before a key is pressed; the recorder listening or only focused.
enum class Focus { field, recorder, listening };

} // namespace

// Test data columns of these types need a known meta type. The macro has to be used at global
// scope, hence after the unnamed namespace has closed.
Q_DECLARE_METATYPE(Effect)
Q_DECLARE_METATYPE(Focus)
Q_DECLARE_METATYPE(GlobalKeyboardShortcut)
Q_DECLARE_METATYPE(ColorScheme)

class TestShortcutRecorderView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the private slots in this order, initTestCase first. A slot ending in _data
    // fills the table for the slot named before the suffix, which then runs once per row, so the
    // two names must be changed together.
    void initTestCase();
    void recordsKeyPresses_data();
    void recordsKeyPresses();
    void holdingKeysDownActsOnce();
    void listensOnlyWhenAsked_data();
    void listensOnlyWhenAsked();
    void showsTheModifiersHeldSoFar();
    void keepsKeysFromTheWindow_data();
    void keepsKeysFromTheWindow();
    void listeningEndsWhenLeft_data();
    void listeningEndsWhenLeft();
    void disabledRecordsNothing();
    void tellsAssistiveTechnologyWhatItHolds();
    void showsShortcutSetByOwnerWithoutReporting();
    void drawsShortcutCentredAndWhole_data();
    void drawsShortcutCentredAndWhole();
    void drawsInThePaletteOfItsState_data();
    void drawsInThePaletteOfItsState();
    void writesScreenshots_data();
    void writesScreenshots();

private:
    // Set in initTestCase() and read in writesScreenshots(), where it gives the full path of each
    // picture.
    QDir m_screenshots;
};

void TestShortcutRecorderView::initTestCase()
{
    // QStringLiteral needs a literal, so the build has to define the macro with quotes around the
    // path.
    m_screenshots = QDir(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    // mkpath(".") creates the directory itself along with its parents, and succeeds when it is
    // there already. A failure at this point stops the whole run before the first test.
    QVERIFY(m_screenshots.mkpath(QStringLiteral(".")));
}

void TestShortcutRecorderView::recordsKeyPresses_data()
{
    // Three kinds of rows follow. A recorded press has shown filled and reason empty, a refused
    // press has it the other way round, and an ignored press has both empty. recordsKeyPresses()
    // chooses its checks by these two columns.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<quint32>("nativeModifiers");
    QTest::addColumn<QString>("text");
    // Empty when the press records nothing.
    QTest::addColumn<QString>("shown");
    // The expected parts of the shortcut. Rows that record nothing put 0 and empty strings here,
    // and the test returns before it reads them.
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<QString>("characters");
    // The modifiers as a sum of bits: Super 1, Alt 2, Ctrl 4, Shift 8. Ctrl+Alt+Super is 4 + 2 + 1
    // = 7, and with Shift added it is 15.
    QTest::addColumn<qint64>("rawModifiers");
    // Why the press was refused; empty when it was recorded or ignored.
    QTest::addColumn<QString>("reason");

    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers super = Qt::MetaModifier;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const KeyPress combination = defaultCombination();
    // Empty on purpose: the value of the reason column for a press that was recorded.
    const QString taken;

    QTest::newRow("Ctrl+Alt+Super+K") << combination.key << combination.modifiers << combination.scanCode
                                      << combination.keysym << combination.nativeModifiers << combination.text
                                      << QStringLiteral("Ctrl+Alt+Super+K") << 45u << QStringLiteral("K") << qint64(7)
                                      << taken;
    // Values are checked against their column's type at run time, hence int() around the key, the
    // u suffixes and qint64() in the rows. Shift changes the keysym from 0x6b to 0x4b but not the
    // key code, which stays 45.
    QTest::newRow("Ctrl+Alt+Shift+Super+K")
        << int(Qt::Key_K) << (ctrl | alt | shift | super) << 45u << 0x4bu
        << (controlMask | mod1Mask | shiftMask | mod4Mask) << QStringLiteral("\x0b")
        << QStringLiteral("Ctrl+Alt+Shift+Super+K") << 45u << QStringLiteral("K") << qint64(15) << taken;
    // The text is a lower-case k, while both the shown string and the stored characters are
    // expected in capitals.
    QTest::newRow("Super+lower-case k") << int(Qt::Key_K) << super << 45u << 0x6bu << mod4Mask << QStringLiteral("k")
                                        << QStringLiteral("Super+K") << 45u << QStringLiteral("K") << qint64(1)
                                        << taken;
    QTest::newRow("Alt+W") << int(Qt::Key_W) << alt << 25u << 0x77u << mod1Mask << QStringLiteral("w")
                           << QStringLiteral("Alt+W") << 25u << QStringLiteral("W") << qint64(2) << taken;
    // W is 0x57, and its low five bits give the 0x17 sent as text. The expected letter W has to
    // come from the key.
    QTest::newRow("Ctrl+Alt+W") << int(Qt::Key_W) << (ctrl | alt) << 25u << 0x77u << (controlMask | mod1Mask)
                                << QStringLiteral("\x17") << QStringLiteral("Ctrl+Alt+W") << 25u << QStringLiteral("W")
                                << qint64(6) << taken;
    // Caps Lock is no Qt modifier; only the native state and the text's case show it.
    QTest::newRow("Ctrl+Alt+K with Caps Lock")
        << int(Qt::Key_K) << (ctrl | alt) << 45u << 0x4bu << (controlMask | mod1Mask | lockMask) << QStringLiteral("K")
        << QStringLiteral("Ctrl+Alt+K") << 45u << QStringLiteral("K") << qint64(6) << taken;
    // The keypad flag and the mod2 bit leave no trace in the result: the modifiers are 4 + 2 = 6
    // and the key is shown as a plain 5. The key code, 84, is kept as it came.
    QTest::newRow("Ctrl+Alt+keypad 5") << int(Qt::Key_5) << (ctrl | alt | Qt::KeypadModifier) << 84u << 0xffb5u
                                       << (controlMask | mod1Mask | mod2Mask) << QStringLiteral("5")
                                       << QStringLiteral("Ctrl+Alt+5") << 84u << QStringLiteral("5") << qint64(6)
                                       << taken;
    // The group switch flag and the native bit 0x2000 are part of the keyboard's state and not of
    // the combination, so just Super remains, with the value 1.
    QTest::newRow("Super+K in the second group")
        << int(Qt::Key_K) << (super | Qt::GroupSwitchModifier) << 45u << 0x6bu << (mod4Mask | 0x2000u)
        << QStringLiteral("k") << QStringLiteral("Super+K") << 45u << QStringLiteral("K") << qint64(1) << taken;
    // For a letter without a named Qt key, the key value is the code point of its capital: 0x41a
    // here, while the text is the small letter 0x43a. The key code is 45, as for K.
    QTest::newRow("Alt+Cyrillic ka") << 0x41a << alt << 45u << 0x6cbu << mod1Mask << QStringLiteral("\u043a")
                                     << QStringLiteral("Alt+\u041a") << 45u << QStringLiteral("\u041a") << qint64(2)
                                     << taken;
    QTest::newRow("Super+e acute") << int(Qt::Key_Eacute) << super << 26u << 0xe9u << mod4Mask
                                   << QStringLiteral("\u00e9") << QStringLiteral("Super+\u00c9") << 26u
                                   << QStringLiteral("\u00c9") << qint64(1) << taken;
    // The press has no text, so the name F1 must come from the key value.
    QTest::newRow("Ctrl+Alt+F1") << int(Qt::Key_F1) << (ctrl | alt) << 67u << 0xffbeu << (controlMask | mod1Mask)
                                 << QString() << QStringLiteral("Ctrl+Alt+F1") << 67u << QStringLiteral("F1")
                                 << qint64(6) << taken;
    // Function keys are no application's typing or editing keys: Ctrl alone will do.
    QTest::newRow("Ctrl+F5") << int(Qt::Key_F5) << ctrl << 71u << 0xffc2u << controlMask << QString()
                             << QStringLiteral("Ctrl+F5") << 71u << QStringLiteral("F5") << qint64(4) << taken;
    // The text is a blank, which would be invisible in the recorder. The key is expected under its
    // name in capitals, as are DEL and LEFT below.
    QTest::newRow("Super+Space") << int(Qt::Key_Space) << super << 65u << 0x20u << mod4Mask << QStringLiteral(" ")
                                 << QStringLiteral("Super+SPACE") << 65u << QStringLiteral("SPACE") << qint64(1)
                                 << taken;
    // The text 0x7f is a control character and must not be used as the key's character.
    QTest::newRow("Ctrl+Alt+Delete") << int(Qt::Key_Delete) << (ctrl | alt) << 119u << 0xffffu
                                     << (controlMask | mod1Mask) << QStringLiteral("\x7f")
                                     << QStringLiteral("Ctrl+Alt+DEL") << 119u << QStringLiteral("DEL") << qint64(6)
                                     << taken;
    QTest::newRow("Super+Left") << int(Qt::Key_Left) << super << 113u << 0xff51u << mod4Mask << QString()
                                << QStringLiteral("Super+LEFT") << 113u << QStringLiteral("LEFT") << qint64(1) << taken;
    // A key Qt has no value for, whose text is printable.
    QTest::newRow("Ctrl+Alt+unknown key with text")
        << int(Qt::Key_unknown) << (ctrl | alt) << 201u << 0x1000e9u << (controlMask | mod1Mask)
        << QStringLiteral("\u00e9") << QStringLiteral("Ctrl+Alt+\u00c9") << 201u << QStringLiteral("\u00c9")
        << qint64(6) << taken;

    // What every application uses for its own commands: Ctrl, with or without Shift, and a key that
    // types or edits.
    const QString usedByApplications = QStringLiteral("%1 is used by most applications; add Alt or Super");
    // Describes the refused presses briefly. Key code, keysym and characters need no expectation,
    // since nothing may be recorded.
    const struct {
        const char *name;
        int key;
        bool withShift;
        quint32 scanCode;
        // How the refusal names the combination. It is put into the reason and not into the shown
        // column, which stays empty for a refused press.
        const char *shown;
    } applicationKeys[] = {
        {"Ctrl+W", Qt::Key_W, false, 25, "Ctrl+W"},
        {"Ctrl+Shift+W", Qt::Key_W, true, 25, "Ctrl+Shift+W"},
        {"Ctrl+1", Qt::Key_1, false, 10, "Ctrl+1"},
        {"Ctrl+Shift+Cyrillic ka", 0x41a, true, 45, "Ctrl+Shift+\u041a"},
        {"Ctrl+Left", Qt::Key_Left, false, 113, "Ctrl+LEFT"},
        {"Ctrl+Backspace", Qt::Key_Backspace, false, 22, "Ctrl+BACKSPACE"},
        {"Ctrl+Shift+Page Down", Qt::Key_PageDown, true, 117, "Ctrl+Shift+PGDOWN"},
        {"Ctrl+Return", Qt::Key_Return, false, 36, "Ctrl+RETURN"},
        {"Ctrl+Space", Qt::Key_Space, false, 65, "Ctrl+SPACE"},
    };
    // The scan codes are real ones, so the refusal cannot be blamed on an absent key code. Text is
    // left empty, so the name in the reason has to be built from the key and the modifiers.
    for (const auto &pressed : applicationKeys) {
        QTest::newRow(pressed.name) << pressed.key << (pressed.withShift ? ctrl | shift : ctrl) << pressed.scanCode
                                    << 0u << (pressed.withShift ? controlMask | shiftMask : controlMask) << QString()
                                    << QString() << 0u << QString() << qint64(0)
                                    << usedByApplications.arg(QString::fromUtf8(pressed.shown));
    }

    // Keys without Ctrl, Alt or Super: refused, each with why.
    QTest::newRow("Shift+K") << int(Qt::Key_K) << shift << 45u << 0x4bu << shiftMask << QStringLiteral("K") << QString()
                             << 0u << QString() << qint64(0)
                             << QStringLiteral("Shift+K types a character; add Ctrl, Alt or Super");
    // There are two wordings for keys without Ctrl, Alt or Super. Letters are said to type a
    // character, while function, editing and named keys such as F5, DEL and SPACE are said to need
    // a modifier.
    QTest::newRow("K") << int(Qt::Key_K) << none << 45u << 0x6bu << 0u << QStringLiteral("k") << QString() << 0u
                       << QString() << qint64(0) << QStringLiteral("K types a character; add Ctrl, Alt or Super");
    QTest::newRow("F5") << int(Qt::Key_F5) << none << 71u << 0xffc2u << 0u << QString() << QString() << 0u << QString()
                        << qint64(0) << QStringLiteral("F5 needs Ctrl, Alt or Super with it");
    QTest::newRow("Shift+F1") << int(Qt::Key_F1) << shift << 67u << 0xffbeu << shiftMask << QString() << QString() << 0u
                              << QString() << qint64(0) << QStringLiteral("Shift+F1 needs Ctrl, Alt or Super with it");
    // Backspace and Delete clear nothing: the shortcut is switched off with its own switch.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << 119u << 0xffffu << 0u << QStringLiteral("\x7f")
                            << QString() << 0u << QString() << qint64(0)
                            << QStringLiteral("DEL needs Ctrl, Alt or Super with it");
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << 22u << 0xff08u << 0u << QStringLiteral("\x08")
                               << QString() << 0u << QString() << qint64(0)
                               << QStringLiteral("BACKSPACE needs Ctrl, Alt or Super with it");
    // Space and Return start listening; while it listens, they are keys like any other.
    QTest::newRow("Space") << int(Qt::Key_Space) << none << 65u << 0x20u << 0u << QStringLiteral(" ") << QString() << 0u
                           << QString() << qint64(0) << QStringLiteral("SPACE needs Ctrl, Alt or Super with it");
    // The dialog has a default button that Return would click. The test also checks that results
    // stays empty, so the refused Return must not travel on to the dialog.
    QTest::newRow("Return") << int(Qt::Key_Return) << none << 36u << 0xff0du << 0u << QStringLiteral("\r") << QString()
                            << 0u << QString() << qint64(0)
                            << QStringLiteral("RETURN needs Ctrl, Alt or Super with it");
    // Synthesized presses carry no key code, and key code 0 cannot be bound.
    QTest::newRow("Ctrl+Alt+Super+K without key code")
        << combination.key << combination.modifiers << 0u << 0u << 0u << combination.text << QString() << 0u
        << QString() << qint64(0)
        << QStringLiteral("Ctrl+Alt+Super+K came without a key code; press it on the keyboard");

    // Presses without characters: nothing at all, not even a reason.
    QTest::newRow("no key, no text") << 0 << none << 0u << 0u << 0u << QString() << QString() << 0u << QString()
                                     << qint64(0) << QString();
    QTest::newRow("Ctrl+Alt+unknown key, no text")
        << int(Qt::Key_unknown) << (ctrl | alt) << 200u << 0u << (controlMask | mod1Mask) << QString() << QString()
        << 0u << QString() << qint64(0) << QString();
    // The text 0x01 is not printable, so there is no name to show. The press is ignored without a
    // reason, although Ctrl alone with a typing key would be refused.
    QTest::newRow("Ctrl+unknown key, control text")
        << int(Qt::Key_unknown) << ctrl << 200u << 0u << controlMask << QStringLiteral("\x01") << QString() << 0u
        << QString() << qint64(0) << QString();
    QTest::newRow("Ctrl+Alt+dead grave") << int(Qt::Key_Dead_Grave) << (ctrl | alt) << 49u << 0xfe50u
                                         << (controlMask | mod1Mask) << QString() << QString() << 0u << QString()
                                         << qint64(0) << QString();
    // Key code 133 appears twice because the same key may be reported to the application as Meta
    // or as Super_L. Both must be treated as a modifier being held.
    const struct {
        const char *name;
        Qt::Key key;
        quint32 scanCode;
    } modifierKeys[] = {
        {"Ctrl key", Qt::Key_Control, 37},     {"Alt key", Qt::Key_Alt, 64},
        {"Shift key", Qt::Key_Shift, 50},      {"Meta key", Qt::Key_Meta, 133},
        {"Super_L key", Qt::Key_Super_L, 133}, {"Super_R key", Qt::Key_Super_R, 134},
        {"AltGr key", Qt::Key_AltGr, 108},     {"Caps Lock key", Qt::Key_CapsLock, 66},
        {"Num Lock key", Qt::Key_NumLock, 77},
    };
    for (const auto &modifierKey : modifierKeys) {
        // Pressed with Ctrl and Alt already held: still only part of a combination.
        QTest::newRow(modifierKey.name) << int(modifierKey.key) << (ctrl | alt) << modifierKey.scanCode << 0u
                                        << (controlMask | mod1Mask) << QString() << QString() << 0u << QString()
                                        << qint64(0) << QString();
    }
}

void TestShortcutRecorderView::recordsKeyPresses()
{
    // The names and types have to match the columns added in the data function, as Qt Test looks
    // them up at run time.
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(quint32, scanCode);
    QFETCH(quint32, keysym);
    QFETCH(quint32, nativeModifiers);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(quint32, keyCode);
    QFETCH(QString, characters);
    QFETCH(qint64, rawModifiers);
    QFETCH(QString, reason);

    // A new dialog for each row, so a shortcut, a refusal or a beep from one row cannot reach the
    // next.
    RecorderDialog fixture;
    QVERIFY(fixture.showListening());
    press(fixture.dialog, {key, modifiers, scanCode, keysym, nativeModifiers, text});

    // These checks hold for all rows: whatever the key, the recorder keeps the focus, the dialog
    // stays open and the window shortcut does not fire.
    QVERIFY(fixture.recorder->hasFocus());
    QVERIFY(fixture.results.empty());
    QCOMPARE(fixture.shortcutActivations, 0);
    // Compares the whole list, so a refusal reported twice fails as well as one that was not
    // reported.
    QCOMPARE(fixture.refusals, reason.isEmpty() ? QStringList() : QStringList{reason});
    QCOMPARE(fixture.recorder->refusalReason(), reason);
    QCOMPARE(fixture.beeps, reason.isEmpty() ? 0 : 1);
    if (shown.isEmpty()) {
        // Refused or ignored, the recorder goes on listening for a shortcut it can take.
        QVERIFY(fixture.recorder->isListening());
        // The old shortcut survives a refused or ignored press, and the owner hears of no
        // recording.
        QCOMPARE(fixture.recorder->shortcut(), startingShortcut());
        QCOMPARE(fixture.recordings.size(), size_t(0));
        if (!reason.isEmpty())
            QCOMPARE(fixture.recorder->accessibleDescription(), reason);
        return;
    }
    const GlobalKeyboardShortcut expected(keyCode, characters, Modifiers(rawModifiers));
    QCOMPARE(fixture.recorder->shortcut(), expected);
    // Compared on their own too, so that a difference in the characters shows up whichever parts
    // operator== looks at.
    QCOMPARE(fixture.recorder->shortcut().characters(), characters);
    QCOMPARE(fixture.recorder->shortcut().compactDisplayString(), shown);
    QCOMPARE(fixture.recordings.size(), size_t(1));
    QCOMPARE(fixture.recordings.front(), expected);
    // Recorded, it has done its job: it stops listening, and shows the new shortcut.
    QVERIFY(!fixture.recorder->isListening());
    // true comes from the click in showListening(), false from the recording. The parentheses keep
    // the macro from taking the comma inside the braces as the end of its argument.
    QCOMPARE(fixture.listening, (std::vector<bool>{true, false}));
    QCOMPARE(fixture.recorder->displayedText(), shown);
}

void TestShortcutRecorderView::holdingKeysDownActsOnce()
{
    RecorderDialog fixture;
    QVERIFY(fixture.showListening());

    // First half: a combination that is recorded. The two repeats come when the listening has
    // already ended, and must neither record again nor start it anew.
    KeyPress combination = defaultCombination();
    press(fixture.dialog, combination);
    combination.autoRepeat = true;
    press(fixture.dialog, combination);
    press(fixture.dialog, combination);
    QCOMPARE(fixture.recordings.size(), size_t(1));
    QCOMPARE(fixture.recorder->shortcut(), GlobalKeyboardShortcut::defaultShortcut());
    QVERIFY(!fixture.recorder->isListening());

    // Second half: a press that is refused. Here the recorder goes on listening, so the repeats do
    // reach it in that state, and a held K must still give one beep and one reason.
    QTest::mouseClick(fixture.recorder, Qt::LeftButton);
    KeyPress plainK{Qt::Key_K, Qt::NoModifier, 45, 0x6b, 0, QStringLiteral("k")};
    press(fixture.dialog, plainK);
    plainK.autoRepeat = true;
    press(fixture.dialog, plainK);
    press(fixture.dialog, plainK);
    // The counters run over both halves. The recorded combination added no beep, so the one beep
    // belongs to the first press of plain K.
    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(fixture.refusals.size(), 1);
    QCOMPARE(fixture.recorder->shortcut(), GlobalKeyboardShortcut::defaultShortcut());
    QCOMPARE(fixture.recordings.size(), size_t(1));
}

void TestShortcutRecorderView::listensOnlyWhenAsked_data()
{
    // The word chosen here selects a branch in the test. "focus" has no branch of its own and ends
    // in the last else, as would a misspelt word.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("listens");

    QTest::newRow("click") << QStringLiteral("click") << true;
    QTest::newRow("Space") << QStringLiteral("Space") << true;
    QTest::newRow("Return") << QStringLiteral("Return") << true;
    QTest::newRow("keypad Enter") << QStringLiteral("Enter") << true;
    QTest::newRow("press action of a screen reader") << QStringLiteral("press action") << true;
    QTest::newRow("Tab into it") << QStringLiteral("Tab") << false;
    // As when the settings window opens again on the Keyboard page with the recorder focused.
    QTest::newRow("focus given by the window") << QStringLiteral("focus") << false;
    QTest::newRow("right click") << QStringLiteral("right click") << false;
    QTest::newRow("Shift+Space") << QStringLiteral("Shift+Space") << false;
}

void TestShortcutRecorderView::listensOnlyWhenAsked()
{
    QFETCH(QString, how);
    QFETCH(bool, listens);

    RecorderDialog fixture;
    QVERIFY(fixture.showWithFocusOn(fixture.field));
    // Makes sure that the shortcut is shown before anything happens, so the later comparison of
    // the displayed text means something.
    QCOMPARE(fixture.recorder->displayedText(), QStringLiteral("Ctrl+Shift+J"));
    // Gives the recorder the focus as Tab would, which must not start the listening by itself, and
    // then sends the key. The scan code is 0: a key that starts the listening needs no key code,
    // unlike a key to be recorded.
    const auto pressOnRecorder = [&](int key, Qt::KeyboardModifiers modifiers) {
        fixture.recorder->setFocus(Qt::TabFocusReason);
        press(fixture.dialog, {key, modifiers, 0, 0, 0, QString()});
    };
    if (how == QStringLiteral("click")) {
        QTest::mouseClick(fixture.recorder, Qt::LeftButton);
    } else if (how == QStringLiteral("right click")) {
        QTest::mouseClick(fixture.recorder, Qt::RightButton);
        // Set explicitly because all branches must end with the recorder focused. The row then
        // shows that neither the right click nor the focus starts the listening.
        fixture.recorder->setFocus(Qt::MouseFocusReason);
    } else if (how == QStringLiteral("Space")) {
        pressOnRecorder(Qt::Key_Space, Qt::NoModifier);
    } else if (how == QStringLiteral("Shift+Space")) {
        pressOnRecorder(Qt::Key_Space, Qt::ShiftModifier);
    } else if (how == QStringLiteral("Return")) {
        pressOnRecorder(Qt::Key_Return, Qt::NoModifier);
    } else if (how == QStringLiteral("Enter")) {
        // Keypad Enter comes with the keypad flag, which must not count as a held modifier. The
        // row with Shift+Space shows that a real one does prevent the listening.
        pressOnRecorder(Qt::Key_Enter, Qt::KeypadModifier);
    } else if (how == QStringLiteral("press action")) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(fixture.recorder);
        // The pointer is tested first, so an absent interface fails the test instead of crashing
        // it.
        QVERIFY(accessible && accessible->actionInterface());
        QVERIFY(accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The field has the focus at this point. The check for focus below therefore also requires
        // that the press action moves it to the recorder.
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else if (how == QStringLiteral("Tab")) {
        // Sent while the field has the focus, so the dialog's own tab handling moves it on to the
        // recorder.
        press(fixture.dialog, {Qt::Key_Tab, Qt::NoModifier, 23, 0, 0, QString()});
    } else {
        fixture.recorder->setFocus(Qt::ActiveWindowFocusReason);
    }

    QVERIFY(fixture.recorder->hasFocus());
    QCOMPARE(fixture.recorder->isListening(), listens);
    // Compares the whole list: one report when the listening started and none otherwise, not even
    // a false.
    QCOMPARE(fixture.listening, listens ? std::vector<bool>{true} : std::vector<bool>());
    QVERIFY(fixture.results.empty());
    QCOMPARE(fixture.beeps, 0);
    QCOMPARE(fixture.recorder->displayedText(),
             listens ? QStringLiteral("Press the new shortcut…") : QStringLiteral("Ctrl+Shift+J"));

    // Focused but not listening, the recorder leaves the combination to the window's own shortcut.
    press(fixture.dialog, {Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, 46, 0x6c,
                           controlMask | mod1Mask | mod4Mask, QString()});
    // The same press has one of two outcomes: a listening recorder records it and the window
    // shortcut stays silent, or the shortcut fires and nothing is recorded.
    QCOMPARE(fixture.shortcutActivations, listens ? 0 : 1);
    QCOMPARE(fixture.recordings.size(), size_t(listens ? 1 : 0));
    QVERIFY(fixture.field->text().isEmpty());
}

void TestShortcutRecorderView::showsTheModifiersHeldSoFar()
{
    RecorderDialog fixture;
    QVERIFY(fixture.showListening());
    // Shown again at the end, once the last modifier has been released. The accessible description
    // differs from it: it names Escape and the shortcut that would be kept.
    const QString prompt = QStringLiteral("Press the new shortcut…");
    QCOMPARE(fixture.recorder->displayedText(), prompt);
    QCOMPARE(fixture.recorder->accessibleDescription(),
             QStringLiteral("Press the new shortcut, or Escape to keep Ctrl + Shift + J."));

    // X11 reports the state from before each event: a modifier key's press comes without its own
    // modifier, its release with it.
    const struct {
        // The held modifiers are thus the reported ones plus the key on a press and minus it on a
        // release. Releasing Ctrl with Ctrl, Alt and Super reported leaves "Alt+Super+…".
        QEvent::Type type;
        int key;
        Qt::KeyboardModifiers modifiers;
        // The displayed form joins the names without spaces, the described form puts spaces around
        // the plus signs.
        const char *shown;
        const char *described;
    } steps[] = {
        {QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier, "Ctrl+…", "Ctrl + …"},
        {QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier, "Ctrl+Alt+…", "Ctrl + Alt + …"},
        {QEvent::KeyPress, Qt::Key_Super_L, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+Super+…",
         "Ctrl + Alt + Super + …"},
        {QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, "Alt+Super+…",
         "Alt + Super + …"},
        {QEvent::KeyRelease, Qt::Key_Super_L, Qt::AltModifier | Qt::MetaModifier, "Alt+…", "Alt + …"},
        {QEvent::KeyRelease, Qt::Key_Alt, Qt::AltModifier, "Press the new shortcut…",
         "Press the new shortcut, or Escape to keep Ctrl + Shift + J."},
    };
    for (const auto &step : steps) {
        // Sent directly instead of through press(), which would follow each press with its
        // release. Here a key has to stay down across several steps.
        QKeyEvent event(step.type, step.key, step.modifiers, 0, 0, 0);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QGuiApplication::sendEvent(fixture.dialog.windowHandle(), &event);
        QCOMPARE(fixture.recorder->displayedText(), QString::fromUtf8(step.shown));
        QCOMPARE(fixture.recorder->accessibleDescription(), QString::fromUtf8(step.described));
    }
    // Holding and releasing modifiers is no attempt at a shortcut: the recorder still listens, has
    // recorded nothing and has not beeped.
    QVERIFY(fixture.recorder->isListening());
    QVERIFY(fixture.recordings.empty());
    QCOMPARE(fixture.beeps, 0);
}

void TestShortcutRecorderView::keepsKeysFromTheWindow_data()
{
    // The table crosses seven keys with three places of the focus, giving 21 rows that are named
    // like "Escape, in the field".
    QTest::addColumn<Focus>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<Effect>("effect");
    QTest::addColumn<bool>("listeningAfter");
    QTest::addColumn<bool>("records");

    // Must be the same modifiers as those of the QShortcut in RecorderDialog, or the rows for the
    // window shortcut would press some other combination.
    const Qt::KeyboardModifiers windowShortcut = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        // What the key does in the field, in the recorder focused, in the recorder listening.
        Effect effects[3];
        // This flag and records apply to the listening recorder. For the other two places the loop
        // below works out the values itself.
        bool listeningAfter;
        bool records;
    } keys[] = {
        // Escape cancels listening, and closes the window otherwise.
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 9, {Effect::rejected, Effect::rejected, Effect::none}, false, false},
        // Return starts listening on the recorder; while it listens, it is refused as a shortcut.
        {"Return", Qt::Key_Return, Qt::NoModifier, 36, {Effect::accepted, Effect::none, Effect::none}, true, false},
        // Tab always moves on; listening ends with it.
        {"Tab",
         Qt::Key_Tab,
         Qt::NoModifier,
         23,
         {Effect::focusMoved, Effect::focusMoved, Effect::focusMoved},
         false,
         false},
        {"Shift+Tab",
         Qt::Key_Backtab,
         Qt::ShiftModifier,
         23,
         {Effect::focusMoved, Effect::focusMoved, Effect::focusMoved},
         false,
         false},
        // Ctrl+Tab is for the window (a tab widget switches pages); never a recorded shortcut.
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, 23, {Effect::none, Effect::none, Effect::none}, false, false},
        {"Ctrl+Shift+Tab",
         Qt::Key_Backtab,
         Qt::ControlModifier | Qt::ShiftModifier,
         23,
         {Effect::none, Effect::none, Effect::none},
         false,
         false},
        {"window shortcut Ctrl+Alt+Super+L",
         Qt::Key_L,
         windowShortcut,
         46,
         {Effect::shortcutActivated, Effect::shortcutActivated, Effect::none},
         false,
         true},
    };
    const struct {
        Focus focus;
        const char *name;
    } places[] = {
        {Focus::field, "in the field"}, {Focus::recorder, "recorder focused"}, {Focus::listening, "listening"}};
    for (const auto &place : places) {
        for (const auto &key : keys) {
            const bool listening = place.focus == Focus::listening;
            // The one case in which a recorder that was not listening does so afterwards.
            const bool startsListening = place.focus == Focus::recorder && key.key == Qt::Key_Return;
            // The value of Focus is the index into effects: field 0, recorder 1, listening 2.
            // Reordering the enumerators would silently mix up the expectations. Return on the
            // focused recorder, for instance, gives none, true and false.
            QTest::addRow("%s, %s", key.name, place.name)
                << place.focus << key.key << key.modifiers << key.scanCode << key.effects[int(place.focus)]
                << (listening ? key.listeningAfter : startsListening) << (listening && key.records);
        }
    }
}

void TestShortcutRecorderView::keepsKeysFromTheWindow()
{
    QFETCH(Focus, focus);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(quint32, scanCode);
    QFETCH(Effect, effect);
    QFETCH(bool, listeningAfter);
    QFETCH(bool, records);

    RecorderDialog fixture;
    // The two pointer types have no common type for the conditional, so one of them is cast to the
    // base class. With Focus::listening this is the recorder, which the focus check below uses.
    QWidget *focused = focus == Focus::field ? static_cast<QWidget *>(fixture.field) : fixture.recorder;
    QVERIFY(focus == Focus::listening ? fixture.showListening() : fixture.showWithFocusOn(focused));
    // The native modifiers are 0, yet the window shortcut has to be recorded as Ctrl+Alt+Super+L.
    // The modifiers must therefore come from Qt's own flags.
    press(fixture.dialog, {key, modifiers, scanCode, 0, 0, QString()});

    QCOMPARE(fixture.results, effect == Effect::rejected   ? std::vector<int>{QDialog::Rejected}
                              : effect == Effect::accepted ? std::vector<int>{QDialog::Accepted}
                                                           : std::vector<int>());
    QCOMPARE(fixture.dialog.isVisible(), effect != Effect::rejected && effect != Effect::accepted);
    QCOMPARE(fixture.shortcutActivations, effect == Effect::shortcutActivated ? 1 : 0);
    // A widget in a closed dialog has no focus either, so staying focused is expected just when
    // the dialog is still visible.
    QCOMPARE(focused->hasFocus(), effect != Effect::focusMoved && fixture.dialog.isVisible());
    QCOMPARE(fixture.recorder->isListening(), listeningAfter);
    QCOMPARE(fixture.recordings.size(), size_t(records ? 1 : 0));
    if (records)
        QCOMPARE(fixture.recorder->shortcut().compactDisplayString(), QStringLiteral("Ctrl+Alt+Super+L"));
    else
        QCOMPARE(fixture.recorder->shortcut(), startingShortcut());
    // Only Return while listening is a refused shortcut; Escape and the Tab keys are no attempts.
    const bool refused = focus == Focus::listening && key == Qt::Key_Return;
    QCOMPARE(fixture.beeps, refused ? 1 : 0);
}

void TestShortcutRecorderView::listeningEndsWhenLeft_data()
{
    QTest::addColumn<QString>("how");

    QTest::newRow("Escape") << QStringLiteral("Escape");
    // Ctrl with another key would be refused or ignored. Escape ends the listening with Ctrl held
    // too.
    QTest::newRow("Escape with a modifier held") << QStringLiteral("Ctrl+Escape");
    QTest::newRow("Tab") << QStringLiteral("Tab");
    QTest::newRow("a click on another control") << QStringLiteral("click elsewhere");
    QTest::newRow("the window closed") << QStringLiteral("close");
    QTest::newRow("disabled") << QStringLiteral("disable");
    // Handled by the last else of the test, which calls cancelListening().
    QTest::newRow("cancelled by its owner") << QStringLiteral("cancel");
}

void TestShortcutRecorderView::listeningEndsWhenLeft()
{
    QFETCH(QString, how);

    RecorderDialog fixture;
    QVERIFY(fixture.showListening());
    // A refusal first: its reason goes with the listening.
    press(fixture.dialog, {Qt::Key_W, Qt::ControlModifier, 25, 0x77, controlMask, QStringLiteral("\x17")});
    // Without this check, the later one for an empty reason would also pass if there had been no
    // refusal at all.
    QVERIFY(!fixture.recorder->refusalReason().isEmpty());
    QVERIFY(fixture.recorder->isListening());

    if (how == QStringLiteral("Escape"))
        press(fixture.dialog, {Qt::Key_Escape, Qt::NoModifier, 9, 0xff1b, 0, QStringLiteral("\x1b")});
    else if (how == QStringLiteral("Ctrl+Escape"))
        press(fixture.dialog, {Qt::Key_Escape, Qt::ControlModifier, 9, 0xff1b, controlMask, QStringLiteral("\x1b")});
    else if (how == QStringLiteral("Tab"))
        press(fixture.dialog, {Qt::Key_Tab, Qt::NoModifier, 23, 0xff09, 0, QStringLiteral("\t")});
    else if (how == QStringLiteral("click elsewhere"))
        QTest::mouseClick(fixture.field, Qt::LeftButton);
    else if (how == QStringLiteral("close"))
        fixture.dialog.close();
    else if (how == QStringLiteral("disable"))
        fixture.recorder->setEnabled(false);
    else
        fixture.recorder->cancelListening();

    QVERIFY(!fixture.recorder->isListening());
    // One start and one end, however the listening was left. Closing or disabling also takes the
    // focus away, and the end must not be reported a second time for that.
    QCOMPARE(fixture.listening, (std::vector<bool>{true, false}));
    QVERIFY(fixture.recorder->refusalReason().isEmpty());
    QCOMPARE(fixture.recorder->shortcut(), startingShortcut());
    QCOMPARE(fixture.recorder->displayedText(), QStringLiteral("Ctrl+Shift+J"));
    QVERIFY(fixture.recordings.empty());
    // Only the refusal beeped; ending is no error.
    QCOMPARE(fixture.beeps, 1);
    // Escape ends listening without closing the window or leaving the recorder.
    if (how.endsWith(QStringLiteral("Escape"))) {
        QVERIFY(fixture.results.empty());
        QVERIFY(fixture.recorder->hasFocus());
    }
}

void TestShortcutRecorderView::disabledRecordsNothing()
{
    // The keyboard page disables the recorder while the shortcut is off, perhaps while it has focus.
    RecorderDialog fixture;
    // Focus first and disabling second, so that Qt has to take the focus away from the recorder,
    // which is checked below.
    QVERIFY(fixture.showWithFocusOn(fixture.recorder));
    fixture.recorder->setEnabled(false);

    // The click, the direct call and the two presses are each enough to start or record something
    // on an enabled recorder. The combination has a valid key code, so only the disabled state can
    // hold it back.
    QTest::mouseClick(fixture.recorder, Qt::LeftButton);
    fixture.recorder->startListening();
    press(fixture.dialog, defaultCombination());
    press(fixture.dialog, {Qt::Key_K, Qt::NoModifier, 45, 0x6b, 0, QStringLiteral("k")});
    QVERIFY(!fixture.recorder->hasFocus());
    QVERIFY(!fixture.recorder->isListening());
    // Not even a press sent to it directly.
    const KeyPress combination = defaultCombination();
    QKeyEvent direct(QEvent::KeyPress, combination.key, combination.modifiers, combination.scanCode, combination.keysym,
                     combination.nativeModifiers, combination.text);
    // Goes straight to the widget, past the window and its choice of the focus widget, so here the
    // recorder's own handling of a disabled state is tested.
    QApplication::sendEvent(fixture.recorder, &direct);
    QCOMPARE(fixture.recorder->shortcut(), startingShortcut());
    QVERIFY(fixture.recordings.empty());
    QCOMPARE(fixture.beeps, 0);
    // Neither a start nor an end was reported. An attempt that began listening and stopped at once
    // would show here as two entries.
    QVERIFY(fixture.listening.empty());
}

void TestShortcutRecorderView::tellsAssistiveTechnologyWhatItHolds()
{
    RecorderDialog fixture;
    QVERIFY(fixture.showWithFocusOn(fixture.field));
    // Qt owns the interface, so it is not deleted here. The same pointer is used for all steps,
    // which shows that its answers follow the recorder's state.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(fixture.recorder);
    QVERIFY(accessible);
    // A button is what Space and Return act on, which matches the press action the recorder
    // offers.
    QCOMPARE(accessible->role(), QAccessible::Button);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Global shortcut"));
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("Ctrl + Shift + J"));
    QCOMPARE(accessible->text(QAccessible::Description),
             QStringLiteral("Ctrl + Shift + J. Press Space or Enter to record a new shortcut."));

    // What it says follows each step; the widget's description is what Qt announces as changed.
    QTest::mouseClick(fixture.recorder, Qt::LeftButton);
    QCOMPARE(accessible->text(QAccessible::Description),
             QStringLiteral("Press the new shortcut, or Escape to keep Ctrl + Shift + J."));
    // The refusal replaces the prompt in the description while the listening goes on. It names the
    // combination in the compact form, without spaces.
    press(fixture.dialog, {Qt::Key_W, Qt::ControlModifier, 25, 0x77, controlMask, QStringLiteral("\x17")});
    QCOMPARE(accessible->text(QAccessible::Description),
             QStringLiteral("Ctrl+W is used by most applications; add Alt or Super"));
    // Recorded although a refusal came just before. The description goes back to the idle wording
    // with the new shortcut, so the old reason does not linger.
    press(fixture.dialog, defaultCombination());
    QCOMPARE(accessible->text(QAccessible::Description),
             QStringLiteral("Ctrl + Alt + Super + K. Press Space or Enter to record a new shortcut."));
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("Ctrl + Alt + Super + K"));
}

void TestShortcutRecorderView::showsShortcutSetByOwnerWithoutReporting()
{
    RecorderDialog fixture;
    QVERIFY(fixture.showWithFocusOn(fixture.field));
    const PaintCounter paints(*fixture.recorder);
    // Delivers what is still pending from showing the dialog, so a repaint left over from that is
    // not taken for one caused by the new shortcut.
    QCoreApplication::sendPostedEvents();
    const int paintsBefore = paints.count();

    // As "Restore Default Shortcut" does.
    fixture.recorder->setShortcut(GlobalKeyboardShortcut::defaultShortcut());
    QCOMPARE(fixture.recorder->shortcut(), GlobalKeyboardShortcut::defaultShortcut());
    // A repaint is delivered through the event loop some time after the shortcut is set. The macro
    // keeps the loop running until the count rises or its time is up.
    QTRY_VERIFY(paints.count() > paintsBefore);
    QCOMPARE(fixture.recorder->accessibleDescription(),
             QStringLiteral("Ctrl + Alt + Super + K. Press Space or Enter to record a new shortcut."));
    // Setting a shortcut from outside must not come back to the owner as a recording.
    QVERIFY(fixture.recordings.empty());

    // The picture is the one of a recorder that showed the default from the start.
    ShortcutRecorderView fresh;
    // Pictures of different sizes do not compare equal. The focus is on the field, so the
    // fixture's recorder has no ring that the fresh one would lack.
    fresh.resize(fixture.recorder->size());
    QCOMPARE(picture(*fixture.recorder), picture(fresh));
}

void TestShortcutRecorderView::drawsShortcutCentredAndWhole_data()
{
    QTest::addColumn<GlobalKeyboardShortcut>("shortcut");

    QTest::newRow("default") << GlobalKeyboardShortcut::defaultShortcut();
    QTest::newRow("all four modifiers") << GlobalKeyboardShortcut(
        45, QStringLiteral("K"), Modifiers::control | Modifiers::option | Modifiers::shift | Modifiers::command);
    // W takes more room than K, so a size hint worked out for some typical letter would be too
    // small here.
    QTest::newRow("all four modifiers with a wide letter") << GlobalKeyboardShortcut(
        25, QStringLiteral("W"), Modifiers::control | Modifiers::option | Modifiers::shift | Modifiers::command);
    QTest::newRow("a named key") << GlobalKeyboardShortcut(22, QStringLiteral("BACKSPACE"),
                                                           Modifiers::control | Modifiers::option | Modifiers::command);
    QTest::newRow("short") << GlobalKeyboardShortcut(10, QStringLiteral("1"), Modifiers::command);
}

void TestShortcutRecorderView::drawsShortcutCentredAndWhole()
{
    QFETCH(GlobalKeyboardShortcut, shortcut);

    ShortcutRecorderView recorder;
    // A fixed palette makes the Base colour below the true background, whatever scheme the desktop
    // uses.
    recorder.setPalette(AppearanceColorScheme::palette(ColorScheme::light));
    recorder.setShortcut(shortcut);
    const QColor base = recorder.palette().color(QPalette::Base);
    QVERIFY(recorder.sizeHint().width() >= 180);
    QVERIFY(recorder.sizeHint().height() >= 30);

    // Far wider than needed, the text is surely whole; at the size it asks for it must be the same.
    recorder.resize(recorder.sizeHint().width() * 3, recorder.sizeHint().height());
    // The inset of 3 leaves out border and ring. The result is the reference for the widths and
    // heights measured in the loop.
    const QRect whole = inkBounds(picture(recorder), base, 3);
    QVERIFY(!whole.isEmpty());

    // Both hints are promises that the text fits, so the smaller one is tested just as strictly.
    for (const QSize size : {recorder.sizeHint(), recorder.minimumSizeHint()}) {
        recorder.resize(size);
        const QImage image = picture(recorder);
        const QRect ink = inkBounds(image, base, 3);
        // Eliding would take a glyph or more; a different pixel phase may shift the edges by one.
        QVERIFY2(std::abs(ink.width() - whole.width()) <= 2 && ink.height() == whole.height(),
                 qPrintable(QStringLiteral("%1 wide, whole %2").arg(ink.width()).arg(whole.width())));
        // Clear of the border on every side, with the most room at the ends.
        QVERIFY2(ink.left() >= 6 && ink.right() <= image.width() - 7,
                 qPrintable(QStringLiteral("ink %1..%2 in %3").arg(ink.left()).arg(ink.right()).arg(image.width())));
        // bottom() is the last row with ink. At a height of 30 it may be 25 at most, which leaves
        // rows 26 to 29 free, four like the rows 0 to 3 at the top.
        QVERIFY(ink.top() >= 4 && ink.bottom() <= image.height() - 5);
        // Centred; the first and last glyph's side bearings may differ by a pixel or so.
        QVERIFY2(std::abs((ink.left() + ink.right() + 1) - image.width()) <= 4,
                 qPrintable(QStringLiteral("ink %1..%2 in %3").arg(ink.left()).arg(ink.right()).arg(image.width())));
        // top + bottom + 1 is twice the centre of the ink. In a height of 30, ink from 9 to 20
        // gives exactly 30. The difference is thus twice the offset: 6 allows three pixels, and
        // the 4 used for the width allows two.
        QVERIFY(std::abs((ink.top() + ink.bottom() + 1) - image.height()) <= 6);
    }
}

void TestShortcutRecorderView::drawsInThePaletteOfItsState_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("focused");
    QTest::addColumn<bool>("listening");

    // Four states in two schemes, eight rows in all. The listening rows also set focused, because
    // the ring is expected there as well.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString name = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        QTest::newRow(qPrintable(name)) << scheme << true << false << false;
        QTest::newRow(qPrintable(name + QStringLiteral(", focused"))) << scheme << true << true << false;
        QTest::newRow(qPrintable(name + QStringLiteral(", listening"))) << scheme << true << true << true;
        QTest::newRow(qPrintable(name + QStringLiteral(", disabled"))) << scheme << false << false << false;
    }
}

void TestShortcutRecorderView::drawsInThePaletteOfItsState()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(bool, enabled);
    QFETCH(bool, focused);
    QFETCH(bool, listening);

    RecorderDialog fixture;
    // Drawn in the other scheme first: nothing of it may stay when the palette changes.
    const ColorScheme other = scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
    // Set on the dialog and not on the recorder, so the recorder has to follow a palette that it
    // inherits.
    fixture.dialog.setPalette(AppearanceColorScheme::palette(other));
    QVERIFY(fixture.showWithFocusOn(focused ? static_cast<QWidget *>(fixture.recorder) : fixture.field));
    // Forces one complete drawing in the other scheme. Anything the recorder keeps from it would
    // show up in the picture taken later.
    QVERIFY(!picture(*fixture.recorder).isNull());
    fixture.dialog.setPalette(AppearanceColorScheme::palette(scheme));
    fixture.recorder->setEnabled(enabled);
    if (listening)
        fixture.recorder->startListening();

    // Asked from the scheme and not from the recorder, so a palette that did not arrive at the
    // widget cannot confirm itself.
    const QPalette palette = AppearanceColorScheme::palette(scheme);
    // A disabled recorder has to use the colours of the Disabled group for its fill and its text.
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor base = palette.color(group, QPalette::Base);
    const QImage image = picture(*fixture.recorder);
    const int middle = image.height() / 2;

    // Listening tints the inside towards the accent colour, so that it never looks merely focused.
    const QColor fill = image.pixelColor(4, middle);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    if (listening) {
        // At least one channel must differ from the base by more than 4. The next check compares
        // just the hue, with 20 degrees of room, as a light tint and the full accent colour differ
        // widely in lightness.
        QVERIFY2(!isNear(fill, base, 4), qPrintable(fill.name()));
        QVERIFY2(std::abs(fill.hslHue() - highlight.hslHue()) <= 20, qPrintable(fill.name()));
    } else {
        QVERIFY(isNear(fill, base, 1));
    }
    // Measured against the actual fill, since listening changes it and the plain base would then
    // count as the wrong background. The tolerance is wide because thin antialiased strokes may
    // not reach the full text colour.
    QVERIFY(isNear(strongestInk(image, fill, 3), palette.color(group, QPalette::Text), 40));
    // The outermost row and the one inside it, taken at the middle of the top edge, away from the
    // corners.
    const QColor edge = image.pixelColor(image.width() / 2, 0);
    const QColor inner = image.pixelColor(image.width() / 2, 1);
    if (focused) {
        // Both rows are in the accent colour, so the ring is at least two pixels thick, while the
        // border without focus takes a single one.
        QVERIFY(isNear(edge, highlight, 8));
        QVERIFY(isNear(inner, highlight, 8));
    } else {
        // A quiet border, set off from the fill, and no ring in the accent colour.
        QVERIFY(!isNear(edge, highlight, 40));
        QVERIFY(!isNear(edge, base, 12));
        QVERIFY(isNear(inner, base, 1));
    }
}

void TestShortcutRecorderView::writesScreenshots_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<QString>("state");
    QTest::addColumn<GlobalKeyboardShortcut>("shortcut");

    const GlobalKeyboardShortcut longest(
        45, QStringLiteral("K"), Modifiers::control | Modifiers::option | Modifiers::shift | Modifiers::command);
    // Five pictures for each scheme, ten in all. The row names become part of the file names, so
    // they must stay unique and usable as such.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString name = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const QString &state : {QStringLiteral("normal"), QStringLiteral("focused"), QStringLiteral("listening"),
                                     QStringLiteral("disabled")}) {
            QTest::newRow(qPrintable(name + QLatin1Char('-') + state))
                << scheme << state << GlobalKeyboardShortcut::defaultShortcut();
        }
        QTest::newRow(qPrintable(name + QStringLiteral("-focused-longest")))
            << scheme << QStringLiteral("focused") << longest;
    }
}

void TestShortcutRecorderView::writesScreenshots()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(QString, state);
    QFETCH(GlobalKeyboardShortcut, shortcut);

    // The recorder at the size it asks for, on its window's background, as a settings row shows
    // it; a field before it takes the focus when the recorder is not to have it.
    QWidget window;
    window.setPalette(AppearanceColorScheme::palette(scheme));
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    auto *recorder = new ShortcutRecorderView(&window);
    layout->addWidget(field);
    // The alignment keeps the layout from stretching the recorder across the window, so the
    // picture shows its preferred width.
    layout->addWidget(recorder, 0, Qt::AlignLeft);
    recorder->setShortcut(shortcut);
    // Done before the window is shown, so a disabled recorder does not get the first focus and
    // lose it again.
    recorder->setEnabled(state != QStringLiteral("disabled"));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const bool listening = state == QStringLiteral("listening");
    // listening also needs the recorder focused. In the normal and disabled states the field takes
    // the focus, and the picture has no ring.
    QWidget *focused = state == QStringLiteral("focused") || listening ? static_cast<QWidget *>(recorder) : field;
    focused->setFocus(Qt::OtherFocusReason);
    QVERIFY(focused->hasFocus());
    if (listening)
        recorder->startListening();
    QCOMPARE(recorder->isListening(), listening);
    // Lets pending layout and update events take effect before the size is read and the picture is
    // drawn.
    QCoreApplication::sendPostedEvents();

    constexpr int margin = 16;
    const qreal ratio = recorder->devicePixelRatioF();
    // The size is in device pixels. A recorder of 180 by 30 with 16 around it is 212 by 62, and at
    // a ratio of 2 the image is 424 by 124.
    QImage shot((recorder->size() + QSize(2 * margin, 2 * margin)) * ratio, QImage::Format_ARGB32_Premultiplied);
    // Must be set before the rendering, so that the margin and the widget are drawn in logical
    // units and fill the larger image.
    shot.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents. The fill gives the margin the window's colour and also
    // lies behind whatever the recorder leaves undrawn.
    shot.fill(window.palette().color(QPalette::Window));
    recorder->render(&shot, QPoint(margin, margin));

    // Keeps a picture from a high-density screen apart from the plain one, so that the two do not
    // overwrite each other.
    const QString suffix = qFuzzyCompare(ratio, 1.0) ? QString() : QStringLiteral("@2x");
    // The row name goes in the middle, as in shortcut-recorder-dark-listening.png. Running the
    // test again replaces the file.
    const QString file =
        m_screenshots.filePath(QStringLiteral("shortcut-recorder-") + QString::fromLatin1(QTest::currentDataTag()) +
                               suffix + QStringLiteral(".png"));
    QVERIFY2(shot.save(file), qPrintable(file));
    // Reads the file back, which shows that it can be decoded and has all its pixels. Both sizes
    // are in device pixels, so the ratio does not matter.
    QCOMPARE(QImage(file).size(), shot.size());
}

// Creates the application object, runs the slots and returns the result as the exit code. The
// class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TestShortcutRecorderView)
#include "tst_ShortcutRecorderView.moc"
