// SPDX-License-Identifier: MIT
#include "Shortcuts/ShortcutRecorderView.h"
#include "Utilities/AppearanceColorScheme.h"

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
constexpr quint32 lockMask = 0x2;
constexpr quint32 controlMask = 0x4;
constexpr quint32 mod1Mask = 0x8;
constexpr quint32 mod2Mask = 0x10;
constexpr quint32 mod4Mask = 0x40;

/// Ctrl+Shift+J: where each recording starts, so that recording the default shows as a change.
GlobalKeyboardShortcut startingShortcut()
{
    return GlobalKeyboardShortcut(44, QStringLiteral("J"), Modifiers::control | Modifiers::shift);
}

struct KeyPress {
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode;
    quint32 keysym;
    quint32 nativeModifiers;
    QString text;
    bool autoRepeat = false;
};

/// Ctrl+Alt+Super+K as X11 reports it: key code 45, keysym k, and a control character as text.
KeyPress defaultCombination()
{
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
    QWindow *handle = window.windowHandle();
    if (!qt_sendShortcutOverrideEvent(handle, 0, key.key, key.modifiers, key.text, key.autoRepeat)) {
        QKeyEvent pressed(QEvent::KeyPress, key.key, key.modifiers, key.scanCode, key.keysym, key.nativeModifiers,
                          key.text, key.autoRepeat);
        QSpontaneKeyEvent::setSpontaneous(&pressed);
        QGuiApplication::sendEvent(handle, &pressed);
    }
    QKeyEvent released(QEvent::KeyRelease, key.key, key.modifiers, key.scanCode, key.keysym, key.nativeModifiers,
                       key.text, key.autoRepeat);
    QSpontaneKeyEvent::setSpontaneous(&released);
    QGuiApplication::sendEvent(handle, &released);
}

/// Counts the paint events of a widget.
class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget &widget) { widget.installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

/// A dialog as the settings window would hold the recorder: a text field before it, a default
/// button after it and a window shortcut of its own. It records what reached each of them.
class RecorderDialog final
{
public:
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
        button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, &dialog, &QDialog::accept);
        QObject::connect(&dialog, &QDialog::finished, &dialog, [this](int result) { results.push_back(result); });
        QObject::connect(shortcut, &QShortcut::activated, &dialog, [this] { ++shortcutActivations; });
        QObject::connect(recorder, &ShortcutRecorderView::shortcutRecorded, &dialog,
                         [this](const GlobalKeyboardShortcut &recorded) { recordings.push_back(recorded); });
        recorder->setBeepHandler([this] { ++beeps; });
        recorder->setShortcut(startingShortcut());
    }

    /// Shows the dialog as the active window with focus on focused.
    bool showWithFocusOn(QWidget *focused)
    {
        dialog.show();
        dialog.activateWindow();
        if (!QTest::qWaitForWindowActive(&dialog))
            return false;
        focused->setFocus(Qt::OtherFocusReason);
        return focused->hasFocus();
    }

    QDialog dialog;
    QLineEdit *field;
    ShortcutRecorderView *recorder;
    QPushButton *button;
    QShortcut *shortcut;
    std::vector<int> results;
    std::vector<GlobalKeyboardShortcut> recordings;
    int shortcutActivations = 0;
    int beeps = 0;
};

/// The rectangle of the pixels that differ clearly from background, the text's ink; the outermost
/// inset pixels, where the border and the focus ring lie, are left out.
QRect inkBounds(const QImage &image, const QColor &background, int inset)
{
    QRect bounds;
    for (int y = inset; y < image.height() - inset; ++y) {
        for (int x = inset; x < image.width() - inset; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - background.red()) +
                                 std::abs(pixel.green() - background.green()) +
                                 std::abs(pixel.blue() - background.blue());
            if (distance > 90)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

/// The pixel of image farthest from background: the core of the text's strokes.
QColor strongestInk(const QImage &image, const QColor &background, int inset)
{
    QColor strongest = background;
    int best = 0;
    for (int y = inset; y < image.height() - inset; ++y) {
        for (int x = inset; x < image.width() - inset; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - background.red()) +
                                 std::abs(pixel.green() - background.green()) +
                                 std::abs(pixel.blue() - background.blue());
            if (distance > best) {
                best = distance;
                strongest = pixel;
            }
        }
    }
    return strongest;
}

bool isNear(const QColor &actual, const QColor &expected, int tolerance)
{
    return std::abs(actual.red() - expected.red()) <= tolerance &&
           std::abs(actual.green() - expected.green()) <= tolerance &&
           std::abs(actual.blue() - expected.blue()) <= tolerance;
}

QImage picture(QWidget &widget)
{
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

enum class Effect { none, rejected, accepted, focusMoved, shortcutActivated };

} // namespace

Q_DECLARE_METATYPE(Effect)
Q_DECLARE_METATYPE(GlobalKeyboardShortcut)
Q_DECLARE_METATYPE(ColorScheme)

class TestShortcutRecorderView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void recordsKeyPresses_data();
    void recordsKeyPresses();
    void holdingKeysDownActsOnce();
    void clickTakesFocus();
    void keepsKeysFromTheWindow_data();
    void keepsKeysFromTheWindow();
    void disabledRecordsNothing();
    void showsShortcutSetByOwnerWithoutReporting();
    void drawsShortcutCentredAndWhole_data();
    void drawsShortcutCentredAndWhole();
    void drawsInThePaletteOfItsState_data();
    void drawsInThePaletteOfItsState();
    void writesScreenshots_data();
    void writesScreenshots();

private:
    QDir m_screenshots;
};

void TestShortcutRecorderView::initTestCase()
{
    m_screenshots = QDir(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    QVERIFY(m_screenshots.mkpath(QStringLiteral(".")));
}

void TestShortcutRecorderView::recordsKeyPresses_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint32>("scanCode");
    QTest::addColumn<quint32>("keysym");
    QTest::addColumn<quint32>("nativeModifiers");
    QTest::addColumn<QString>("text");
    // Empty when the press records nothing.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<quint32>("keyCode");
    QTest::addColumn<QString>("characters");
    QTest::addColumn<qint64>("rawModifiers");
    QTest::addColumn<bool>("beeps");

    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers super = Qt::MetaModifier;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const KeyPress combination = defaultCombination();

    QTest::newRow("Ctrl+Alt+Super+K") << combination.key << combination.modifiers << combination.scanCode
                                      << combination.keysym << combination.nativeModifiers << combination.text
                                      << QStringLiteral("Ctrl+Alt+Super+K") << 45u << QStringLiteral("K") << qint64(7)
                                      << false;
    QTest::newRow("Ctrl+Alt+Shift+Super+K")
        << int(Qt::Key_K) << (ctrl | alt | shift | super) << 45u << 0x4bu
        << (controlMask | mod1Mask | shiftMask | mod4Mask) << QStringLiteral("\x0b")
        << QStringLiteral("Ctrl+Alt+Shift+Super+K") << 45u << QStringLiteral("K") << qint64(15) << false;
    QTest::newRow("Super+lower-case k") << int(Qt::Key_K) << super << 45u << 0x6bu << mod4Mask << QStringLiteral("k")
                                        << QStringLiteral("Super+K") << 45u << QStringLiteral("K") << qint64(1)
                                        << false;
    // Caps Lock is no Qt modifier; only the native state and the text's case show it.
    QTest::newRow("Ctrl+K with Caps Lock")
        << int(Qt::Key_K) << ctrl << 45u << 0x4bu << (controlMask | lockMask) << QStringLiteral("K")
        << QStringLiteral("Ctrl+K") << 45u << QStringLiteral("K") << qint64(4) << false;
    QTest::newRow("Ctrl+Alt+keypad 5") << int(Qt::Key_5) << (ctrl | alt | Qt::KeypadModifier) << 84u << 0xffb5u
                                       << (controlMask | mod1Mask | mod2Mask) << QStringLiteral("5")
                                       << QStringLiteral("Ctrl+Alt+5") << 84u << QStringLiteral("5") << qint64(6)
                                       << false;
    QTest::newRow("Ctrl+K in the second group")
        << int(Qt::Key_K) << (ctrl | Qt::GroupSwitchModifier) << 45u << 0x6bu << (controlMask | 0x2000u)
        << QStringLiteral("\x0b") << QStringLiteral("Ctrl+K") << 45u << QStringLiteral("K") << qint64(4) << false;
    QTest::newRow("Alt+Cyrillic ka") << 0x41a << alt << 45u << 0x6cbu << mod1Mask << QStringLiteral("\u043a")
                                     << QStringLiteral("Alt+\u041a") << 45u << QStringLiteral("\u041a") << qint64(2)
                                     << false;
    QTest::newRow("Super+e acute") << int(Qt::Key_Eacute) << super << 26u << 0xe9u << mod4Mask
                                   << QStringLiteral("\u00e9") << QStringLiteral("Super+\u00c9") << 26u
                                   << QStringLiteral("\u00c9") << qint64(1) << false;
    QTest::newRow("Ctrl+Alt+F1") << int(Qt::Key_F1) << (ctrl | alt) << 67u << 0xffbeu << (controlMask | mod1Mask)
                                 << QString() << QStringLiteral("Ctrl+Alt+F1") << 67u << QStringLiteral("F1")
                                 << qint64(6) << false;
    QTest::newRow("Super+Space") << int(Qt::Key_Space) << super << 65u << 0x20u << mod4Mask << QStringLiteral(" ")
                                 << QStringLiteral("Super+SPACE") << 65u << QStringLiteral("SPACE") << qint64(1)
                                 << false;
    QTest::newRow("Ctrl+Alt+Delete") << int(Qt::Key_Delete) << (ctrl | alt) << 119u << 0xffffu
                                     << (controlMask | mod1Mask) << QStringLiteral("\x7f")
                                     << QStringLiteral("Ctrl+Alt+DEL") << 119u << QStringLiteral("DEL") << qint64(6)
                                     << false;
    QTest::newRow("Super+Left") << int(Qt::Key_Left) << super << 113u << 0xff51u << mod4Mask << QString()
                                << QStringLiteral("Super+LEFT") << 113u << QStringLiteral("LEFT") << qint64(1) << false;
    QTest::newRow("Ctrl+Shift+Tab") << int(Qt::Key_Backtab) << (ctrl | shift) << 23u << 0xfe20u
                                    << (controlMask | shiftMask) << QString() << QStringLiteral("Ctrl+Shift+TAB") << 23u
                                    << QStringLiteral("TAB") << qint64(12) << false;
    // A key Qt has no value for, whose text is printable.
    QTest::newRow("Ctrl+Alt+unknown key with text")
        << int(Qt::Key_unknown) << (ctrl | alt) << 201u << 0x1000e9u << (controlMask | mod1Mask)
        << QStringLiteral("\u00e9") << QStringLiteral("Ctrl+Alt+\u00c9") << 201u << QStringLiteral("\u00c9")
        << qint64(6) << false;

    // Keys with characters but without Ctrl, Alt or Super: a beep, and nothing changes.
    QTest::newRow("Shift+K") << int(Qt::Key_K) << shift << 45u << 0x4bu << shiftMask << QStringLiteral("K") << QString()
                             << 0u << QString() << qint64(0) << true;
    QTest::newRow("K") << int(Qt::Key_K) << none << 45u << 0x6bu << 0u << QStringLiteral("k") << QString() << 0u
                       << QString() << qint64(0) << true;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << 9u << 0xff1bu << 0u << QStringLiteral("\x1b") << QString()
                            << 0u << QString() << qint64(0) << true;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << 119u << 0xffffu << 0u << QStringLiteral("\x7f")
                            << QString() << 0u << QString() << qint64(0) << true;
    QTest::newRow("Tab") << int(Qt::Key_Tab) << none << 23u << 0xff09u << 0u << QStringLiteral("\t") << QString() << 0u
                         << QString() << qint64(0) << true;
    QTest::newRow("Shift+F1") << int(Qt::Key_F1) << shift << 67u << 0xffbeu << shiftMask << QString() << QString() << 0u
                              << QString() << qint64(0) << true;
    // Synthesized presses carry no key code, and key code 0 cannot be bound.
    QTest::newRow("Ctrl+Alt+Super+K without key code")
        << combination.key << combination.modifiers << 0u << 0u << 0u << combination.text << QString() << 0u
        << QString() << qint64(0) << true;

    // Presses without characters: nothing at all, not even a beep.
    QTest::newRow("no key, no text") << 0 << none << 0u << 0u << 0u << QString() << QString() << 0u << QString()
                                     << qint64(0) << false;
    QTest::newRow("Ctrl+Alt+unknown key, no text")
        << int(Qt::Key_unknown) << (ctrl | alt) << 200u << 0u << (controlMask | mod1Mask) << QString() << QString()
        << 0u << QString() << qint64(0) << false;
    QTest::newRow("Ctrl+unknown key, control text")
        << int(Qt::Key_unknown) << ctrl << 200u << 0u << controlMask << QStringLiteral("\x01") << QString() << 0u
        << QString() << qint64(0) << false;
    QTest::newRow("Ctrl+Alt+dead grave") << int(Qt::Key_Dead_Grave) << (ctrl | alt) << 49u << 0xfe50u
                                         << (controlMask | mod1Mask) << QString() << QString() << 0u << QString()
                                         << qint64(0) << false;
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
                                        << qint64(0) << false;
    }
}

void TestShortcutRecorderView::recordsKeyPresses()
{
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
    QFETCH(bool, beeps);

    RecorderDialog fixture;
    QVERIFY(fixture.showWithFocusOn(fixture.recorder));
    press(fixture.dialog, {key, modifiers, scanCode, keysym, nativeModifiers, text});

    QCOMPARE(fixture.beeps, beeps ? 1 : 0);
    QVERIFY(fixture.recorder->hasFocus());
    QVERIFY(fixture.results.empty());
    if (shown.isEmpty()) {
        QCOMPARE(fixture.recorder->shortcut(), startingShortcut());
        QCOMPARE(fixture.recordings.size(), size_t(0));
        return;
    }
    const GlobalKeyboardShortcut expected(keyCode, characters, Modifiers(rawModifiers));
    QCOMPARE(fixture.recorder->shortcut(), expected);
    QCOMPARE(fixture.recorder->shortcut().characters(), characters);
    QCOMPARE(fixture.recorder->shortcut().compactDisplayString(), shown);
    QCOMPARE(fixture.recordings.size(), size_t(1));
    QCOMPARE(fixture.recordings.front(), expected);
}

void TestShortcutRecorderView::holdingKeysDownActsOnce()
{
    RecorderDialog fixture;
    QVERIFY(fixture.showWithFocusOn(fixture.recorder));

    KeyPress combination = defaultCombination();
    press(fixture.dialog, combination);
    combination.autoRepeat = true;
    press(fixture.dialog, combination);
    press(fixture.dialog, combination);
    QCOMPARE(fixture.recordings.size(), size_t(1));
    QCOMPARE(fixture.recorder->shortcut(), GlobalKeyboardShortcut::defaultShortcut());

    KeyPress plainK{Qt::Key_K, Qt::NoModifier, 45, 0x6b, 0, QStringLiteral("k")};
    press(fixture.dialog, plainK);
    plainK.autoRepeat = true;
    press(fixture.dialog, plainK);
    press(fixture.dialog, plainK);
    QCOMPARE(fixture.beeps, 1);
    QCOMPARE(fixture.recorder->shortcut(), GlobalKeyboardShortcut::defaultShortcut());
    QCOMPARE(fixture.recordings.size(), size_t(1));
}

void TestShortcutRecorderView::clickTakesFocus()
{
    RecorderDialog fixture;
    QVERIFY(fixture.showWithFocusOn(fixture.field));
    const PaintCounter paints(*fixture.recorder);
    QCoreApplication::sendPostedEvents();
    const int paintsBefore = paints.count();

    QTest::mouseClick(fixture.recorder, Qt::LeftButton);
    QVERIFY(fixture.recorder->hasFocus());
    QTRY_VERIFY(paints.count() > paintsBefore);

    // The keys go to the recorder now, not to the field.
    press(fixture.dialog, defaultCombination());
    QCOMPARE(fixture.recordings.size(), size_t(1));
    QCOMPARE(fixture.recorder->shortcut(), GlobalKeyboardShortcut::defaultShortcut());
    QVERIFY(fixture.field->text().isEmpty());
}

void TestShortcutRecorderView::keepsKeysFromTheWindow_data()
{
    QTest::addColumn<bool>("recorderFocused");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint32>("scanCode");
    // What the key does when the recorder does not have the focus.
    QTest::addColumn<Effect>("effectElsewhere");
    QTest::addColumn<bool>("records");

    const Qt::KeyboardModifiers windowShortcut = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode;
        Effect effect;
        bool records;
    } keys[] = {
        {"Escape", Qt::Key_Escape, Qt::NoModifier, 9, Effect::rejected, false},
        {"Return", Qt::Key_Return, Qt::NoModifier, 36, Effect::accepted, false},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, 23, Effect::focusMoved, false},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, 23, Effect::focusMoved, false},
        {"window shortcut Ctrl+Alt+Super+L", Qt::Key_L, windowShortcut, 46, Effect::shortcutActivated, true},
    };
    for (const bool recorderFocused : {true, false}) {
        for (const auto &key : keys) {
            const QString name = QLatin1StringView(key.name) +
                                 (recorderFocused ? QStringLiteral(", recording") : QStringLiteral(", in the field"));
            QTest::newRow(qPrintable(name))
                << recorderFocused << key.key << key.modifiers << key.scanCode << key.effect << key.records;
        }
    }
}

void TestShortcutRecorderView::keepsKeysFromTheWindow()
{
    QFETCH(bool, recorderFocused);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(quint32, scanCode);
    QFETCH(Effect, effectElsewhere);
    QFETCH(bool, records);

    RecorderDialog fixture;
    QWidget *focused = recorderFocused ? static_cast<QWidget *>(fixture.recorder) : fixture.field;
    QVERIFY(fixture.showWithFocusOn(focused));
    press(fixture.dialog, {key, modifiers, scanCode, 0, 0, QString()});

    const Effect effect = recorderFocused ? Effect::none : effectElsewhere;
    QCOMPARE(fixture.results, effect == Effect::rejected   ? std::vector<int>{QDialog::Rejected}
                              : effect == Effect::accepted ? std::vector<int>{QDialog::Accepted}
                                                           : std::vector<int>());
    QCOMPARE(fixture.dialog.isVisible(), effect != Effect::rejected && effect != Effect::accepted);
    QCOMPARE(fixture.shortcutActivations, effect == Effect::shortcutActivated ? 1 : 0);
    QCOMPARE(focused->hasFocus(), effect != Effect::focusMoved && fixture.dialog.isVisible());
    if (!recorderFocused) {
        QCOMPARE(fixture.beeps, 0);
        QVERIFY(fixture.recordings.empty());
        return;
    }
    QCOMPARE(fixture.beeps, records ? 0 : 1);
    QCOMPARE(fixture.recordings.size(), size_t(records ? 1 : 0));
    if (records)
        QCOMPARE(fixture.recorder->shortcut().compactDisplayString(), QStringLiteral("Ctrl+Alt+Super+L"));
}

void TestShortcutRecorderView::disabledRecordsNothing()
{
    // The keyboard page disables the recorder while the shortcut is off, perhaps while it has focus.
    RecorderDialog fixture;
    QVERIFY(fixture.showWithFocusOn(fixture.recorder));
    fixture.recorder->setEnabled(false);

    QTest::mouseClick(fixture.recorder, Qt::LeftButton);
    press(fixture.dialog, defaultCombination());
    press(fixture.dialog, {Qt::Key_K, Qt::NoModifier, 45, 0x6b, 0, QStringLiteral("k")});
    QVERIFY(!fixture.recorder->hasFocus());
    // Not even a press sent to it directly.
    const KeyPress combination = defaultCombination();
    QKeyEvent direct(QEvent::KeyPress, combination.key, combination.modifiers, combination.scanCode, combination.keysym,
                     combination.nativeModifiers, combination.text);
    QApplication::sendEvent(fixture.recorder, &direct);
    QCOMPARE(fixture.recorder->shortcut(), startingShortcut());
    QVERIFY(fixture.recordings.empty());
    QCOMPARE(fixture.beeps, 0);
}

void TestShortcutRecorderView::showsShortcutSetByOwnerWithoutReporting()
{
    RecorderDialog fixture;
    QVERIFY(fixture.showWithFocusOn(fixture.field));
    QCOMPARE(fixture.recorder->accessibleName(), QStringLiteral("Keyboard shortcut"));
    QCOMPARE(fixture.recorder->accessibleDescription(), QStringLiteral("Ctrl + Shift + J"));
    const PaintCounter paints(*fixture.recorder);
    QCoreApplication::sendPostedEvents();
    const int paintsBefore = paints.count();

    // As "Restore Default Shortcut" does.
    fixture.recorder->setShortcut(GlobalKeyboardShortcut::defaultShortcut());
    QCOMPARE(fixture.recorder->shortcut(), GlobalKeyboardShortcut::defaultShortcut());
    QTRY_VERIFY(paints.count() > paintsBefore);
    QCOMPARE(fixture.recorder->accessibleDescription(), QStringLiteral("Ctrl + Alt + Super + K"));
    QVERIFY(fixture.recordings.empty());

    // The picture is the one of a recorder that showed the default from the start.
    ShortcutRecorderView fresh;
    fresh.resize(fixture.recorder->size());
    QCOMPARE(picture(*fixture.recorder), picture(fresh));
}

void TestShortcutRecorderView::drawsShortcutCentredAndWhole_data()
{
    QTest::addColumn<GlobalKeyboardShortcut>("shortcut");

    QTest::newRow("default") << GlobalKeyboardShortcut::defaultShortcut();
    QTest::newRow("all four modifiers") << GlobalKeyboardShortcut(
        45, QStringLiteral("K"), Modifiers::control | Modifiers::option | Modifiers::shift | Modifiers::command);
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
    recorder.setPalette(AppearanceColorScheme::palette(ColorScheme::light));
    recorder.setShortcut(shortcut);
    const QColor base = recorder.palette().color(QPalette::Base);
    QVERIFY(recorder.sizeHint().width() >= 180);
    QVERIFY(recorder.sizeHint().height() >= 30);

    // Far wider than needed, the text is surely whole; at the size it asks for it must be the same.
    recorder.resize(recorder.sizeHint().width() * 3, recorder.sizeHint().height());
    const QRect whole = inkBounds(picture(recorder), base, 3);
    QVERIFY(!whole.isEmpty());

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
        QVERIFY(ink.top() >= 4 && ink.bottom() <= image.height() - 5);
        // Centred; the first and last glyph's side bearings may differ by a pixel or so.
        QVERIFY2(std::abs((ink.left() + ink.right() + 1) - image.width()) <= 4,
                 qPrintable(QStringLiteral("ink %1..%2 in %3").arg(ink.left()).arg(ink.right()).arg(image.width())));
        QVERIFY(std::abs((ink.top() + ink.bottom() + 1) - image.height()) <= 6);
    }
}

void TestShortcutRecorderView::drawsInThePaletteOfItsState_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("focused");

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString name = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        QTest::newRow(qPrintable(name)) << scheme << true << false;
        QTest::newRow(qPrintable(name + QStringLiteral(", focused"))) << scheme << true << true;
        QTest::newRow(qPrintable(name + QStringLiteral(", disabled"))) << scheme << false << false;
    }
}

void TestShortcutRecorderView::drawsInThePaletteOfItsState()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(bool, enabled);
    QFETCH(bool, focused);

    RecorderDialog fixture;
    // Drawn in the other scheme first: nothing of it may stay when the palette changes.
    const ColorScheme other = scheme == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark;
    fixture.dialog.setPalette(AppearanceColorScheme::palette(other));
    QVERIFY(fixture.showWithFocusOn(focused ? static_cast<QWidget *>(fixture.recorder) : fixture.field));
    QVERIFY(!picture(*fixture.recorder).isNull());
    fixture.dialog.setPalette(AppearanceColorScheme::palette(scheme));
    fixture.recorder->setEnabled(enabled);

    const QPalette palette = AppearanceColorScheme::palette(scheme);
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor base = palette.color(group, QPalette::Base);
    const QImage image = picture(*fixture.recorder);
    const int middle = image.height() / 2;

    QVERIFY(isNear(image.pixelColor(4, middle), base, 1));
    QVERIFY(isNear(strongestInk(image, base, 3), palette.color(group, QPalette::Text), 40));
    const QColor edge = image.pixelColor(image.width() / 2, 0);
    const QColor inner = image.pixelColor(image.width() / 2, 1);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    if (focused) {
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
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString name = scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const QString &state : {QStringLiteral("normal"), QStringLiteral("focused"), QStringLiteral("disabled")}) {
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
    layout->addWidget(recorder, 0, Qt::AlignLeft);
    recorder->setShortcut(shortcut);
    recorder->setEnabled(state != QStringLiteral("disabled"));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *focused = state == QStringLiteral("focused") ? static_cast<QWidget *>(recorder) : field;
    focused->setFocus(Qt::OtherFocusReason);
    QVERIFY(focused->hasFocus());
    QCoreApplication::sendPostedEvents();

    constexpr int margin = 16;
    const qreal ratio = recorder->devicePixelRatioF();
    QImage shot((recorder->size() + QSize(2 * margin, 2 * margin)) * ratio, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(ratio);
    shot.fill(window.palette().color(QPalette::Window));
    recorder->render(&shot, QPoint(margin, margin));

    const QString suffix = qFuzzyCompare(ratio, 1.0) ? QString() : QStringLiteral("@2x");
    const QString file =
        m_screenshots.filePath(QStringLiteral("shortcut-recorder-") + QString::fromLatin1(QTest::currentDataTag()) +
                               suffix + QStringLiteral(".png"));
    QVERIFY2(shot.save(file), qPrintable(file));
    QCOMPARE(QImage(file).size(), shot.size());
}

QTEST_MAIN(TestShortcutRecorderView)
#include "tst_ShortcutRecorderView.moc"
