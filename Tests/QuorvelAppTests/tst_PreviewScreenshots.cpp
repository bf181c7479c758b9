// SPDX-License-Identifier: MIT
// Renders the preview panel's content in every state worth seeing, in both schemes, as PNG files
// to look at: at the panel's default size, at its smallest, and (run with QT_SCALE_FACTOR=2) at
// twice the pixel density. The panel itself is stood in for by its opaque rounded material on a
// desktop background, as a compositor shows it.
#include "Camera/CameraControlCatalog.h"
#include "Camera/CameraPreviewSurface.h"
#include "Camera/CameraSession.h"
#include "Preview/CameraControlsPopover.h"
#include "Preview/CapsuleBadge.h"
#include "Preview/LightingHintBadge.h"
#include "Preview/LivePreviewContent.h"
#include "Preview/PreviewControlsView.h"
#include "Preview/PreviewPictureArea.h"
#include "Preview/PreviewView.h"
#include "Preview/SymbolButton.h"
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/SymbolIcon.h"

#include "AppTestEnvironment.h"
#include "FrameSession.h"
#include "ScriptedCameraControlsModel.h"

#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <mutex>

#ifndef QUORVEL_SCREENSHOT_DIR
#error "QUORVEL_SCREENSHOT_DIR names the directory the screenshots go to"
#endif

using Kind = CameraSessionState::Kind;

// Test data columns store their values through Qt's meta-type system, which addColumn<Kind> and
// QFETCH(Kind, ...) rely on. The macro has to stand at global scope, outside the unnamed namespace
// below.
Q_DECLARE_METATYPE(CameraSessionState::Kind)

namespace {

// The camera the tests run with. The noDevice rows leave it out, and the unplugging test pairs it
// with a second camera so that it can take over.
const CameraDevice integrated{QStringLiteral("integrated"), QStringLiteral("Integrated Camera"), false, true};

/// A camera frame of the image, which it keeps alive.
VideoFrame frameOf(const std::shared_ptr<QImage> &image, qint64 captureTimeNs = 0)
{
    // Nothing is copied: bits points straight into the image, and keepAlive shares ownership of
    // it, so the pointer stays good as long as some copy of the frame exists. constBits() is used
    // because bits() could detach the image and hand out other pixels. Finish painting on the
    // image before calling this.
    VideoFrame frame;
    frame.width = image->width();
    frame.height = image->height();
    frame.bytesPerLine = int(image->bytesPerLine());
    frame.bits = image->constBits();
    frame.captureTimeNs = captureTimeNs;
    frame.keepAlive = image;
    return frame;
}

/// A person at a desk in plain shapes: a wall, a head and shoulders, in the given greys, taken
/// at captureTimeNs.
VideoFrame scenePicture(int wall, int face, int shirt, qint64 captureTimeNs)
{
    // RGB32 takes four bytes a pixel, so a row here is 640 * 4 = 2560 bytes.
    auto image = std::make_shared<QImage>(640, 360, QImage::Format_RGB32);
    // The blue channel is lowered a little to warm the grey: a wall of 245 gives 245 - 245 / 12 =
    // 225. The divisions below work the same way and keep each channel within 0 to 255 for inputs
    // in that range: a shirt of 55 gets a blue of 55 + 200 / 8 = 80, and a face of 70 becomes 70,
    // 62, 56.
    image->fill(QColor(wall, wall, wall - wall / 12));
    QPainter painter(image.get());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(shirt, shirt, shirt + (255 - shirt) / 8));
    // The rectangle runs to y = 410, past the image's height of 360, so its rounded lower corners
    // are cut off and the body seems to continue below the picture.
    painter.drawRoundedRect(QRectF(150, 250, 340, 160), 60, 60);
    painter.setBrush(QColor(face, face - face / 8, face - face / 5));
    painter.drawEllipse(QPointF(320, 150), 72, 95);
    painter.end();
    return frameOf(image, captureTimeNs);
}

/// A camera picture of someone at a desk by a window: soft shapes, nothing that needs a file.
VideoFrame cameraPicture()
{
    // Painted from back to front, since each shape covers what lies under it. The format has to
    // stay RGB32, because veiledPicture() reads the frame's bytes back as that.
    auto image = std::make_shared<QImage>(1280, 720, QImage::Format_RGB32);
    QPainter painter(image.get());
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient wall(0, 0, 0, 720);
    wall.setColorAt(0, QColor(0xc9, 0xbf, 0xb2));
    wall.setColorAt(1, QColor(0x8a, 0x7d, 0x70));
    painter.fillRect(image->rect(), wall);

    // Light falling in from the left: nearly opaque at its centre and fading to nothing 520 pixels
    // out, so the wall's own gradient takes over without an edge.
    QRadialGradient daylight(QPointF(180, 200), 520);
    daylight.setColorAt(0, QColor(255, 250, 238, 235));
    daylight.setColorAt(1, QColor(255, 250, 238, 0));
    painter.fillRect(image->rect(), daylight);
    // The window pane, with two bars that cross at its centre: 60 + 300 / 2 = 210 across and 70 +
    // 380 / 2 = 260 down, each bar reaching 5 pixels to either side.
    painter.fillRect(QRectF(60, 70, 300, 380), QColor(250, 248, 240, 150));
    painter.fillRect(QRectF(205, 70, 10, 380), QColor(150, 140, 128, 120));
    painter.fillRect(QRectF(60, 255, 300, 10), QColor(150, 140, 128, 120));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x4f, 0x6b, 0x4a));
    painter.drawEllipse(QPointF(1090, 360), 95, 130);
    painter.setBrush(QColor(0x6d, 0x4c, 0x3a));
    painter.drawRoundedRect(QRectF(1040, 430, 100, 150), 12, 12);

    // The outline mirrors itself about x = 640, the middle of the picture, and closes along the
    // bottom edge.
    QPainterPath shoulders;
    shoulders.moveTo(380, 720);
    shoulders.cubicTo(400, 560, 520, 520, 640, 520);
    shoulders.cubicTo(760, 520, 880, 560, 900, 720);
    shoulders.closeSubpath();
    painter.setBrush(QColor(0x2f, 0x4e, 0x7a));
    painter.drawPath(shoulders);
    painter.setBrush(QColor(0xd9, 0xa8, 0x86));
    // The neck is drawn before the head, whose ellipse reaches down to y = 480 and hides the
    // neck's upper end.
    painter.drawRoundedRect(QRectF(600, 440, 80, 100), 30, 30);
    // The gradient's centre lies up and to the left of the head's own centre at (640, 350), so the
    // face is lighter on the side of the window.
    QRadialGradient face(QPointF(625, 330), 150);
    face.setColorAt(0, QColor(0xf0, 0xc7, 0xa6));
    face.setColorAt(1, QColor(0xc9, 0x94, 0x72));
    painter.setBrush(face);
    painter.drawEllipse(QPointF(640, 350), 105, 130);
    painter.setBrush(QColor(0x3b, 0x2a, 0x22));
    QPainterPath hair;
    // One curve goes over the crown and the second comes back along the hairline, leaving a
    // crescent. It starts and ends at the head's widest points, 640 - 105 = 535 and 640 + 105 =
    // 745 at y = 350.
    hair.moveTo(535, 350);
    hair.cubicTo(520, 200, 760, 190, 745, 350);
    hair.cubicTo(730, 260, 560, 250, 535, 350);
    painter.drawPath(hair);
    painter.end();
    return frameOf(image);
}

/// The same picture under a veil: black for a dim room, white for an overexposed one.
VideoFrame veiledPicture(const QColor &veil)
{
    // Held until the function returns, because the wrapper image below reads its pixels without
    // owning them.
    const VideoFrame normal = cameraPicture();
    // A QImage built on foreign memory neither copies nor owns it. copy() gives the new image
    // pixels of its own, which must outlast this function, while those of the normal picture may
    // go once their last frame does.
    auto image = std::make_shared<QImage>(
        QImage(normal.bits, normal.width, normal.height, normal.bytesPerLine, QImage::Format_RGB32).copy());
    // The temporary painter finishes at the end of this statement, before the pixels are handed
    // out. The veil is blended by its alpha: black at 200 turns a channel of 200 into about 200 *
    // 55 / 255 = 43, and white at 190 turns it into about 51 + 190 = 241.
    QPainter(image.get()).fillRect(image->rect(), veil);
    // Size, stride and capture time carry over, since the copy has the same width and format. The
    // pointer and the owner have to be replaced together: bits without the matching keepAlive
    // would dangle.
    VideoFrame frame = normal;
    frame.bits = image->constBits();
    frame.keepAlive = image;
    return frame;
}

/// A colourful desktop background, which shows only around the panel's rounded corners.
void paintDesktop(QPainter &painter, const QRectF &area)
{
    // The gradient follows the area's corners, but the circles below are placed from its width and
    // height alone, so the area is expected to start at the origin, as both callers pass it.
    QLinearGradient sky(area.topLeft(), area.bottomRight());
    sky.setColorAt(0, QColor(0x2b, 0x5d, 0xa8));
    sky.setColorAt(0.55, QColor(0x7b, 0x4a, 0x9e));
    sky.setColorAt(1, QColor(0xe0, 0x7a, 0x4f));
    painter.fillRect(area, sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 214, 120, 150));
    painter.drawEllipse(QPointF(area.width() * 0.8, area.height() * 0.25), 120, 120);
    painter.setBrush(QColor(40, 200, 190, 120));
    painter.drawEllipse(QPointF(area.width() * 0.15, area.height() * 0.85), 160, 110);
}

// In logical pixels, on all four sides of the panel. rendersThePictureControls() uses it too, to
// line the popover up with the top of the panel inside a finished screenshot.
constexpr int desktopMargin = 20;
constexpr qreal panelRadius = 14;

/// The view on its panel on a desktop, the way a person sees it.
QImage screenshot(PreviewView &view, ColorScheme scheme)
{
    // Sizes are worked out in logical pixels and multiplied just for the image's storage. A
    // 480x360 view gives 520x400 logical pixels, which at a ratio of 2 is an image of 1040x800.
    const qreal ratio = view.devicePixelRatioF();
    const QSize logical = view.size() + QSize(2 * desktopMargin, 2 * desktopMargin);
    QImage desktop(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    // Set before a painter opens on the image, so that the painter takes logical coordinates and
    // scales them itself.
    desktop.setDevicePixelRatio(ratio);
    {
        // The inner scope ends this painter, so the desktop is complete before it is copied.
        QPainter painter(&desktop);
        paintDesktop(painter, QRectF(QPointF(), QSizeF(logical)));
    }

    QImage shot = desktop;
    QPainter painter(&shot);
    painter.setRenderHint(QPainter::Antialiasing);
    // The panel is painted by hand from the scheme's palette, so the scheme passed in has to match
    // the appearance the view was set to; otherwise the content would stand on the wrong ground.
    const QRectF panel(desktopMargin, desktopMargin, view.width(), view.height());
    const QPalette palette = AppearanceColorScheme::palette(scheme);
    const QColor tint = palette.color(QPalette::Window);
    QColor edge = scheme == ColorScheme::dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 40);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(tint);
    // A pen one pixel wide is centred on its path. Moving the path in by half a pixel puts the
    // line on whole pixels, just inside the panel's bounds, instead of smearing it over two.
    painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), panelRadius, panelRadius);

    // Without DrawWindowBackground the view does not fill its own background, which would cover
    // the painted panel and square off its rounded corners. The empty region means the whole view.
    view.render(&painter, QPoint(desktopMargin, desktopMargin), QRegion(), QWidget::DrawChildren);
    painter.end();
    return shot;
}

// The names end up in row tags and so in file names, which makes them part of the output: changing
// one changes which file a state is written to. A state added to the rows needs a case here, since
// states that share "other" would share a tag and overwrite each other's picture.
QString stateName(Kind kind)
{
    switch (kind) {
    case Kind::running:
        return QStringLiteral("running");
    case Kind::starting:
        return QStringLiteral("starting");
    case Kind::requestingPermission:
        return QStringLiteral("requestingPermission");
    case Kind::permissionDenied:
        return QStringLiteral("permissionDenied");
    case Kind::permissionRestricted:
        return QStringLiteral("permissionRestricted");
    case Kind::noDevice:
        return QStringLiteral("noDevice");
    case Kind::failed:
        return QStringLiteral("failed");
    default:
        return QStringLiteral("other");
    }
}

} // namespace

// Each test but the symbol sheet follows one path: set up an AppTestEnvironment and its settings,
// show a PreviewView, bring the camera into a state, feed pictures through a FrameSession where a
// live picture is wanted, then pass the view to screenshot() and save the result under the current
// row's tag. The _data slots supply those rows, so tags must stay unique within a test. The checks
// establish that the view reached the state meant; how it looks is left to the person viewing the
// files.
class TestPreviewScreenshots final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void rendersEachState_data();
    void rendersEachState();
    void rendersWhatHappenedToTheCamera_data();
    void rendersWhatHappenedToTheCamera();
    void rendersTheFramingGuidesAndTheHeldButton_data();
    void rendersTheFramingGuidesAndTheHeldButton();
    void rendersTheSymbols();
    void rendersALightingHint_data();
    void rendersALightingHint();
    void rendersThePictureControls_data();
    void rendersThePictureControls();

private:
    // Filled by initTestCase(), which Qt Test runs once before the other slots. If that fails, the
    // rest do not run, so they can use the directory without checking it.
    QDir m_directory;
};

void TestPreviewScreenshots::initTestCase()
{
    // QStringLiteral needs the macro to expand to a string literal. mkpath(".") creates the
    // directory itself along with any missing parents, and also succeeds when it already exists.
    m_directory = QDir(QStringLiteral(QUORVEL_SCREENSHOT_DIR));
    QVERIFY(m_directory.mkpath(QStringLiteral(".")));
}

// Twenty rows: for each of two appearances, seven states at the standard size and three at the
// smallest. The size goes into the tag for the small ones alone, which keeps them apart from the
// standard row of the same state.
void TestPreviewScreenshots::rendersEachState_data()
{
    QTest::addColumn<Kind>("state");
    QTest::addColumn<AppAppearance>("appearance");
    QTest::addColumn<QSize>("size");

    const QList<Kind> states{
        Kind::running,  Kind::starting, Kind::requestingPermission, Kind::permissionDenied, Kind::permissionRestricted,
        Kind::noDevice, Kind::failed};
    const QSize standard(480, 360);
    const QSize smallest(320, 240);
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        for (const Kind state : states) {
            const QString name = stateName(state) + QLatin1Char('-') + rawValue(appearance);
            // newRow() copies the tag, so the temporary string behind qPrintable() needs to last
            // no longer than this statement.
            QTest::newRow(qPrintable(name)) << state << appearance << standard;
        }
        for (const Kind state : {Kind::running, Kind::requestingPermission, Kind::failed}) {
            const QString name =
                stateName(state) + QLatin1Char('-') + rawValue(appearance) + QStringLiteral("-320x240");
            QTest::newRow(qPrintable(name)) << state << appearance << smallest;
        }
    }
}

// Brings a fresh environment into the row's state and saves what the view shows. The running state
// alone needs a picture, so it alone touches the live surface.
void TestPreviewScreenshots::rendersEachState()
{
    QFETCH(Kind, state);
    QFETCH(AppAppearance, appearance);
    QFETCH(QSize, size);

    // The row for a missing camera starts from an empty device list; the others have the
    // integrated camera to work with.
    AppTestEnvironment environment(state == Kind::noDevice ? QList<CameraDevice>() : QList<CameraDevice>{integrated});
    environment.settings.setAppearance(appearance);
    environment.settings.setAspectRatio(PreviewAspectRatio::native);
    // Declared before the view, so it is destroyed after it and the surface never outlives the
    // session it was configured with. The other tests keep the same order.
    FrameSession pictures;
    // The callback the view asks for does nothing here.
    PreviewView view(environment.environment, [] {});
    view.resize(size);
    view.show();
    QVERIFY(environment.holdIn(state));

    if (state == Kind::running) {
        auto *surface = view.findChild<CameraPreviewSurface *>(QStringLiteral("liveSurface"));
        QVERIFY(surface);
        // Done once the camera is in its state, because this points the surface at the test's own
        // session; the delivered frame then reaches it from there. The mirroring is passed along
        // as the settings have it.
        surface->configure(pictures, environment.settings.mirrorPreview());
        pictures.deliver(cameraPicture());
        // Spins the event loop until the frame has arrived, and fails the test if it does not
        // within Qt Test's timeout. The posted events sent next let updates that followed the
        // frame finish before the shot.
        QTRY_VERIFY(surface->framesReceived() > 0);
        QCoreApplication::sendPostedEvents();
    }
    // Objects given to deleteLater() are still children of their parent until this event is
    // delivered, and plain event processing inside a test may leave them there. Sending it now
    // keeps replaced widgets out of the picture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QImage shot = screenshot(view, appearance == AppAppearance::dark ? ColorScheme::dark : ColorScheme::light);
    // Keeps a run at a higher pixel density from overwriting the files of a plain run. Any ratio
    // other than 1 gets this suffix.
    const QString suffix = qFuzzyCompare(view.devicePixelRatioF(), 1.0) ? QString() : QStringLiteral("@2x");
    const QString file = m_directory.filePath(
        QStringLiteral("preview-") + QString::fromLatin1(QTest::currentDataTag()) + suffix + QStringLiteral(".png"));
    QVERIFY2(shot.save(file), qPrintable(file));
    // Reads the file back to check that it holds a decodable image. Both sizes are in device
    // pixels, so the comparison holds at any ratio: 520x400 for a standard view at 1, 1040x800 at
    // 2.
    QCOMPARE(QImage(file).size(), shot.size());
}

// The flag picks the branch of the test: false for a start that fails, true for a camera removed
// while running.
void TestPreviewScreenshots::rendersWhatHappenedToTheCamera_data()
{
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<AppAppearance>("appearance");
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        QTest::newRow(qPrintable(QStringLiteral("failed-in-use-") + rawValue(appearance))) << false << appearance;
        QTest::newRow(qPrintable(QStringLiteral("unplugged-") + rawValue(appearance))) << true << appearance;
    }
}

void TestPreviewScreenshots::rendersWhatHappenedToTheCamera()
{
    QFETCH(bool, unplugged);
    QFETCH(AppAppearance, appearance);

    // Another application holds the camera; or the camera in use is pulled out and the other one
    // takes over.
    const CameraDevice front{QStringLiteral("front"), QStringLiteral("Front Camera"), false, false};
    AppTestEnvironment environment({front, integrated});
    environment.settings.setAppearance(appearance);
    environment.settings.setAspectRatio(PreviewAspectRatio::native);
    // Selecting the front camera makes it the one that fails or is removed, while the integrated
    // one stays available.
    environment.settings.setSelectedCameraID(front.id);
    FrameSession pictures;
    PreviewView view(environment.environment, [] {});
    view.resize(480, 360);
    view.show();
    // The camera has to be running before its device goes, or there would be no use to interrupt.
    // Still being in the running state after settling shows that the manager moved on to the
    // remaining camera instead of stopping.
    if (unplugged) {
        QVERIFY(environment.holdIn(Kind::running));
        environment.cameraPlatform.removeDevice(front.id);
        environment.settle();
        QCOMPARE(environment.manager().state().kind(), Kind::running);
        auto *surface = view.findChild<CameraPreviewSurface *>(QStringLiteral("liveSurface"));
        QVERIFY(surface);
        surface->configure(pictures, environment.settings.mirrorPreview());
        pictures.deliver(cameraPicture());
        QTRY_VERIFY(surface->framesReceived() > 0);
        QCoreApplication::sendPostedEvents();
    } else {
        // The failure is scripted before start(), so that the first attempt to open the camera
        // meets it.
        environment.cameraPlatform.failCreateInput(
            front.id, QStringLiteral("Could not open device '/dev/video0' for reading and writing."),
            CameraFailureCause::inUse);
        // Has to come before the message is logged. It also works as a check: Qt Test fails the
        // test if no critical message matching the pattern turns up.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Camera start failed: ")));
        environment.manager().start();
        environment.settle();
        QCOMPARE(environment.manager().state().kind(), Kind::failed);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QImage shot = screenshot(view, appearance == AppAppearance::dark ? ColorScheme::dark : ColorScheme::light);
    const QString suffix = qFuzzyCompare(view.devicePixelRatioF(), 1.0) ? QString() : QStringLiteral("@2x");
    const QString file = m_directory.filePath(
        QStringLiteral("preview-") + QString::fromLatin1(QTest::currentDataTag()) + suffix + QStringLiteral(".png"));
    QVERIFY2(shot.save(file), qPrintable(file));
}

// The veil selects both the picture and, in the test, the appearance. Tags starting with "held"
// belong to the rows that keep the button pressed.
void TestPreviewScreenshots::rendersTheFramingGuidesAndTheHeldButton_data()
{
    QTest::addColumn<QColor>("veil");
    QTest::addColumn<PreviewAspectRatio>("aspectRatio");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("guides");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<bool>("held");

    // An alpha of 0 means no veil: the test then delivers the plain camera picture.
    const QColor none(Qt::transparent);
    const QColor dim(0, 0, 0, 200);
    const QColor bright(255, 255, 255, 190);
    const QSize standard(480, 360);
    const QSize smallest(320, 240);
    const PreviewAspectRatio native = PreviewAspectRatio::native;
    QTest::newRow("guides") << none << native << standard << true << true << false;
    QTest::newRow("guides-dark-picture") << dim << native << standard << true << true << false;
    QTest::newRow("guides-bright-picture") << bright << native << standard << true << true << false;
    QTest::newRow("guides-16x9-320x240") << none << PreviewAspectRatio::sixteenNine << smallest << true << true
                                         << false;
    QTest::newRow("guides-square") << none << PreviewAspectRatio::square << standard << true << true << false;
    QTest::newRow("guides-unmirrored") << none << native << standard << true << false << false;
    QTest::newRow("held-as-others-see-you") << none << native << standard << false << true << true;
    QTest::newRow("held-mirroring-off-320x240") << none << native << smallest << false << false << true;
    QTest::newRow("held-with-guides") << dim << native << standard << true << true << true;
}

void TestPreviewScreenshots::rendersTheFramingGuidesAndTheHeldButton()
{
    QFETCH(QColor, veil);
    QFETCH(PreviewAspectRatio, aspectRatio);
    QFETCH(QSize, size);
    QFETCH(bool, guides);
    QFETCH(bool, mirrored);
    QFETCH(bool, held);

    // Dark appearance goes with a dark veil. The dim one has lightness 0 and alpha 200, so it
    // gives dark; the bright one has lightness 255, so light. The alpha test is needed for the
    // rows without a veil: Qt::transparent is black with alpha 0, and its lightness alone would
    // make them dark.
    const AppAppearance appearance =
        veil.lightness() < 128 && veil.alpha() > 0 ? AppAppearance::dark : AppAppearance::light;
    AppTestEnvironment environment({integrated});
    environment.settings.setAppearance(appearance);
    environment.settings.setAspectRatio(aspectRatio);
    environment.settings.setShowFramingGuides(guides);
    environment.settings.setMirrorPreview(mirrored);
    FrameSession pictures;
    PreviewView view(environment.environment, [] {});
    view.resize(size);
    view.show();
    QVERIFY(environment.holdIn(Kind::running));

    // The button is looked up by object name, so renaming it in the controls breaks this test at
    // the check below.
    auto *button = view.controls()->findChild<SymbolButton *>(QStringLiteral("asOthersSeeButton"));
    QVERIFY(button);
    // A press with no release keeps the button down while the picture is taken. The check after it
    // runs for every row, so it also proves that the mode is off when nothing is held.
    if (held)
        QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(view.controls()->isShowingAsOthersSee(), held);
    auto *surface = view.findChild<CameraPreviewSurface *>(QStringLiteral("liveSurface"));
    QVERIFY(surface);
    // Holding the button shows the unmirrored picture, and the flag has to say so here because
    // this call replaces the surface's configuration. Mirrored and not held gives true; mirrored
    // and held gives false; mirroring off gives false either way.
    surface->configure(pictures, mirrored && !held);
    pictures.deliver(veil.alpha() > 0 ? veiledPicture(veil) : cameraPicture());
    QTRY_VERIFY(surface->framesReceived() > 0);
    QCoreApplication::sendPostedEvents();

    const QImage shot = screenshot(view, appearance == AppAppearance::dark ? ColorScheme::dark : ColorScheme::light);
    const QString suffix = qFuzzyCompare(view.devicePixelRatioF(), 1.0) ? QString() : QStringLiteral("@2x");
    const QString file = m_directory.filePath(
        QStringLiteral("preview-") + QString::fromLatin1(QTest::currentDataTag()) + suffix + QStringLiteral(".png"));
    QVERIFY2(shot.save(file), qPrintable(file));
    // Balances the press, so that a held row does not tear the view down with the mouse button
    // still pressed.
    if (held)
        QTest::mouseRelease(button, Qt::LeftButton);
}

// A scene holds three greys in the order scenePicture() takes them: wall, face, shirt. The title
// is what the hint must say about that scene.
void TestPreviewScreenshots::rendersALightingHint_data()
{
    QTest::addColumn<QList<int>>("scene");
    QTest::addColumn<AppAppearance>("appearance");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("title");

    // Low throughout, with the face barely above the rest.
    const QList<int> dark{22, 45, 18};
    // A wall of 245 behind a face of 70: the contrast between the two, not the overall level, is
    // what makes this one backlit.
    const QList<int> backlit{245, 70, 55};
    const QList<int> bright{250, 240, 235};
    QTest::newRow("too-dark-light") << dark << AppAppearance::light << QSize(480, 360) << QStringLiteral("Too dark");
    QTest::newRow("backlit-dark") << backlit << AppAppearance::dark << QSize(480, 360)
                                  << QStringLiteral("Light behind you");
    QTest::newRow("too-bright-light") << bright << AppAppearance::light << QSize(480, 360)
                                      << QStringLiteral("Too bright");
    QTest::newRow("backlit-light-320x240")
        << backlit << AppAppearance::light << QSize(320, 240) << QStringLiteral("Light behind you");
}

// Feeds the scene until the hint appears, then checks its wording, its place in the stacking order
// and its position before saving the picture. The geometry checks matter most in the 320x240 row,
// where there is least room.
void TestPreviewScreenshots::rendersALightingHint()
{
    QFETCH(QList<int>, scene);
    QFETCH(AppAppearance, appearance);
    QFETCH(QSize, size);
    QFETCH(QString, title);

    AppTestEnvironment environment({integrated});
    environment.settings.setAppearance(appearance);
    environment.settings.setAspectRatio(PreviewAspectRatio::native);
    FrameSession pictures;
    PreviewView view(environment.environment, [] {});
    view.resize(size);
    view.show();
    QVERIFY(environment.holdIn(Kind::running));
    auto *surface = view.findChild<CameraPreviewSurface *>(QStringLiteral("liveSurface"));
    auto *hint = view.findChild<LightingHintBadge *>(QStringLiteral("lightingHint"));
    QVERIFY(surface && hint);
    surface->configure(pictures, environment.settings.mirrorPreview());
    // A second and a half of the scene, by its capture times.
    for (int index = 0; index <= 45; ++index)
        pictures.deliver(scenePicture(scene.at(0), scene.at(1), scene.at(2), 1'000'000'000 + index * 33'333'333LL));
    // The frames were delivered in one go, so the wait here is for the view to catch up, not for
    // the scene's time to pass.
    QTRY_VERIFY(hint->isVisible());
    QCOMPARE(hint->title(), title);
    // The framing guides, turned on while the hint shows, go under it. (Through the content: the
    // view would hand the surface back to the camera manager's session.)
    auto *content = view.findChild<LivePreviewContent *>(QStringLiteral("liveContent"));
    QVERIFY(content);
    content->setFramingGuidesVisible(true);
    auto *guides = view.findChild<QWidget *>(QStringLiteral("framingGuides"));
    QVERIFY(guides && guides->isVisible());
    // Stacking is decided among siblings, so the order compared next means something only if both
    // have the same parent.
    QCOMPARE(guides->parentWidget(), hint->parentWidget());
    const QObjectList &layers = hint->parentWidget()->children();
    // A widget's children are drawn in list order, later ones on top. A lower index for the guides
    // therefore puts them beneath the hint.
    QVERIFY2(layers.indexOf(guides) < layers.indexOf(hint), "the framing guides cover the lighting hint");
    QVERIFY2(hint->isVisible(), "the hint went with the guides' arrival");
    // Lets pending layout and move events through before positions are measured.
    QCoreApplication::sendPostedEvents();

    // Inside the picture, clear of the "Live" badge and of the camera's name.
    PreviewPictureArea *area = view.pictureArea();
    // The hint's corner is mapped into the picture area's coordinates, because its own geometry is
    // relative to its parent, which need not be the area. The rectangles it is compared with are
    // taken as relative to the area.
    const QRect hintArea(hint->mapTo(area, QPoint()), hint->size());
    QVERIFY(area->frame()->geometry().contains(hintArea));
    QVERIFY(!hintArea.intersects(area->liveBadge()->geometry()));
    // A hidden name badge covers nothing, so its geometry counts only while it is visible.
    QVERIFY(!area->cameraNameBadge()->isVisible() || !hintArea.intersects(area->cameraNameBadge()->geometry()));

    const QImage shot = screenshot(view, appearance == AppAppearance::dark ? ColorScheme::dark : ColorScheme::light);
    const QString suffix = qFuzzyCompare(view.devicePixelRatioF(), 1.0) ? QString() : QStringLiteral("@2x");
    const QString file =
        m_directory.filePath(QStringLiteral("preview-lighting-") + QString::fromLatin1(QTest::currentDataTag()) +
                             suffix + QStringLiteral(".png"));
    QVERIFY2(shot.save(file), qPrintable(file));
}

void TestPreviewScreenshots::rendersThePictureControls_data()
{
    QTest::addColumn<AppAppearance>("appearance");
    QTest::newRow("light") << AppAppearance::light;
    QTest::newRow("dark") << AppAppearance::dark;
}

// Shows the backlit scene, opens the picture controls from their button and saves the panel and
// the popover side by side. On the way it checks that the hint's advice names a control the model
// offers, that each control gets a row, and that closing the popover releases the button.
void TestPreviewScreenshots::rendersThePictureControls()
{
    QFETCH(AppAppearance, appearance);

    // A webcam's usual set, exposure under its auto mode, lit from behind with backlight
    // compensation off: the hint points at the control.
    const auto make = [](quint32 id, CameraControlType type, qint64 minimum, qint64 maximum, qint64 step, qint64 value,
                         CameraControl::Flags flags = CameraControl::noFlags) {
        // Menu entries are not among the parameters, so the two menu controls get theirs after
        // they are made.
        CameraControl control;
        control.id = id;
        control.type = type;
        control.minimum = minimum;
        control.maximum = maximum;
        control.step = step;
        control.value = value;
        control.flags = flags;
        return CameraControlCatalog::described(control);
    };
    using C = CameraControlCatalog;
    // The range 0 to 3 has gaps: just 1 and 3 have entries. The current value 3 selects the
    // automatic mode, which is why the exposure time further down is marked inactive.
    CameraControl exposureMode = make(C::exposureAuto, CameraControlType::menu, 0, 3, 1, 3);
    exposureMode.menuItems = {{1, QStringLiteral("Manual Mode")}, {3, QStringLiteral("Aperture Priority Mode")}};
    CameraControl powerLine = make(C::powerLineFrequency, CameraControlType::menu, 0, 2, 1, 1);
    powerLine.menuItems = {{0, QStringLiteral("Disabled")}, {1, QStringLiteral("50 Hz")}, {2, QStringLiteral("60 Hz")}};
    // The environment and the view work with this model by pointer, so it is declared before both
    // and outlives them.
    ScriptedCameraControlsModel model;
    // Ten controls, matched by the row count checked below; adding or removing one means changing
    // that number. The exposure time and the colour temperature are inactive because their
    // automatic modes are on. Backlight compensation is at 0 in a range of 0 to 2, that is, off,
    // which gives the hint something to advise.
    model.showControls(C::inDisplayOrder({
        exposureMode,
        make(C::exposureAbsolute, CameraControlType::integer, 3, 2047, 1, 250, CameraControl::inactive),
        make(C::backlightCompensation, CameraControlType::integer, 0, 2, 1, 0),
        make(C::whiteBalanceAuto, CameraControlType::boolean, 0, 1, 1, 1),
        make(C::whiteBalanceTemperature, CameraControlType::integer, 2800, 6500, 10, 4600, CameraControl::inactive),
        make(C::brightness, CameraControlType::integer, 0, 255, 1, 128),
        make(C::contrast, CameraControlType::integer, 0, 255, 1, 32),
        make(C::gain, CameraControlType::integer, 0, 255, 1, 0),
        powerLine,
        make(C::zoomAbsolute, CameraControlType::integer, 100, 500, 1, 100),
    }));
    model.setCanResetToDefaults(true);

    AppTestEnvironment environment({integrated});
    environment.settings.setAppearance(appearance);
    environment.settings.setAspectRatio(PreviewAspectRatio::native);
    // Set before the view is built from this environment.
    environment.environment.cameraControls = &model;
    FrameSession pictures;
    PreviewView view(environment.environment, [] {});
    view.resize(480, 360);
    view.show();
    QVERIFY(environment.holdIn(Kind::running));
    auto *surface = view.findChild<CameraPreviewSurface *>(QStringLiteral("liveSurface"));
    auto *hint = view.findChild<LightingHintBadge *>(QStringLiteral("lightingHint"));
    QVERIFY(surface && hint);
    surface->configure(pictures, environment.settings.mirrorPreview());
    // Forty-six frames, 33,333,333 ns apart, from 1 s on. The last has index 45 and is stamped
    // 1,499,999,985 ns after the first, so the capture times span a second and a half although the
    // loop takes far less. The greys are those of the backlit scene in the lighting test.
    for (int index = 0; index <= 45; ++index)
        pictures.deliver(scenePicture(245, 70, 55, 1'000'000'000 + index * 33'333'333LL));
    QTRY_VERIFY(hint->isVisible());
    QCOMPARE(hint->advice(), QStringLiteral("Turn on Backlight Compensation in Picture Controls."));

    auto *button = view.controls()->findChild<SymbolButton *>(QStringLiteral("pictureControlsButton"));
    QVERIFY(button);
    // Checking the button is what opens the popover, so the popover is asked for after this and
    // then waited for.
    button->setChecked(true);
    CameraControlsPopover *popover = view.controls()->pictureControls();
    QVERIFY(popover);
    QTRY_VERIFY(popover->isVisible());
    QCOMPARE(popover->rows().size(), 10);
    QCoreApplication::sendPostedEvents();

    // The panel on the desktop with the popover beside it, as on a screen with room for both.
    const ColorScheme scheme = appearance == AppAppearance::dark ? ColorScheme::dark : ColorScheme::light;
    // This image already includes the desktop margin around the panel, so it is drawn at the
    // origin further down.
    const QImage panel = screenshot(view, scheme);
    // grab() renders the popover by itself, wherever it stands on the screen, which is why the two
    // have to be put together by hand.
    const QPixmap controls = popover->grab();
    const qreal ratio = view.devicePixelRatioF();
    // Wide enough for the panel, the gap, the popover and a margin at either end, and as high as
    // the taller of the two plus its margins.
    const QSize logical(view.width() + popover->width() + CameraControlsPopover::gap + 2 * desktopMargin,
                        std::max(view.height(), popover->height()) + 2 * desktopMargin);
    QImage shot(logical * ratio, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(ratio);
    QPainter painter(&shot);
    paintDesktop(painter, QRectF(QPointF(), QSizeF(logical)));
    painter.drawImage(QPointF(0, 0), panel);
    painter.drawPixmap(QPointF(desktopMargin + view.width() + CameraControlsPopover::gap, desktopMargin), controls);
    painter.end();
    // The button must follow when the popover is closed by other means than the button itself; the
    // check after this would catch it staying pressed.
    popover->close();
    QVERIFY(!button->isChecked());

    const QString suffix = qFuzzyCompare(ratio, 1.0) ? QString() : QStringLiteral("@2x");
    const QString file =
        m_directory.filePath(QStringLiteral("preview-picture-controls-") +
                             QString::fromLatin1(QTest::currentDataTag()) + suffix + QStringLiteral(".png"));
    QVERIFY2(shot.save(file), qPrintable(file));
}

void TestPreviewScreenshots::rendersTheSymbols()
{
    // Every symbol the application names, in the text colours of both schemes, at two sizes.
    const QStringList symbols{QStringLiteral("video.fill"),
                              QStringLiteral("video"),
                              QStringLiteral("rectangle.lefthalf.inset.filled.arrow.left"),
                              QStringLiteral("rectangle.split.3x3"),
                              QStringLiteral("slider.horizontal.3"),
                              QStringLiteral("person.crop.rectangle"),
                              QStringLiteral("aspectratio"),
                              QStringLiteral("pin.fill"),
                              QStringLiteral("gearshape"),
                              QStringLiteral("xmark"),
                              QStringLiteral("exclamationmark.triangle"),
                              QStringLiteral("web.camera"),
                              QStringLiteral("video.badge.plus"),
                              QStringLiteral("video.slash"),
                              QStringLiteral("lock.shield"),
                              QStringLiteral("lock.shield.fill"),
                              QStringLiteral("keyboard"),
                              QStringLiteral("circle.lefthalf.filled"),
                              QStringLiteral("hand.raised"),
                              QStringLiteral("info.circle")};
    // There is no view here to ask, so the ratio comes from the application.
    const qreal ratio = qApp->devicePixelRatio();
    const int cell = 64;
    // Twenty symbols in cells of 64 make a sheet of 1280x192 logical pixels: a row on the light
    // ground, one on the dark, and a third with the small sizes.
    QImage sheet(QSize(cell * int(symbols.size()), cell * 3) * ratio, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(ratio);
    QPainter painter(&sheet);
    const QPalette light = AppearanceColorScheme::palette(ColorScheme::light);
    const QPalette dark = AppearanceColorScheme::palette(ColorScheme::dark);
    painter.fillRect(QRectF(0, 0, cell * symbols.size(), cell), light.color(QPalette::Window));
    // Two cells high, so it lies under both the second and the third row.
    painter.fillRect(QRectF(0, cell, cell * symbols.size(), 2 * cell), dark.color(QPalette::Window));
    for (qsizetype index = 0; index < symbols.size(); ++index) {
        const qreal x = index * cell;
        // A 48 pixel symbol with 8 pixels on each side fills the 64 pixel cell exactly, so
        // neighbours do not touch.
        SymbolIcon::paint(painter, symbols[index], QRectF(x + 8, 8, 48, 48), light.color(QPalette::WindowText));
        SymbolIcon::paint(painter, symbols[index], QRectF(x + 8, cell + 8, 48, 48), dark.color(QPalette::WindowText));
        // The small symbol spans x + 12 to x + 29 and the untinted icon beside it starts at x +
        // 34, so a cell holds both for comparison.
        SymbolIcon::paint(painter, symbols[index], QRectF(x + 12, 2 * cell + 8, 17, 17), Qt::white);
        // Untinted, as a menu or the tray would show the icon.
        SymbolIcon::icon(symbols[index]).paint(&painter, QRect(int(x) + 34, 2 * cell + 8, 17, 17));
        SymbolIcon::icon(symbols[index]).paint(&painter, QRect(int(x) + 34, 2 * cell + 36, 17, 17));
    }
    // Turns the lower half of the third row, y = 160 to 192, light, so that the untinted icons can
    // be seen on both grounds. The icons for this strip are painted in the loop that follows,
    // because the fill covers whatever was there before.
    painter.fillRect(QRectF(0, 2 * cell + 32, cell * symbols.size(), 32), light.color(QPalette::Window));
    for (qsizetype index = 0; index < symbols.size(); ++index)
        SymbolIcon::icon(symbols[index]).paint(&painter, QRect(int(index * cell) + 34, 2 * cell + 38, 17, 17));
    painter.end();
    const QString suffix = qFuzzyCompare(ratio, 1.0) ? QString() : QStringLiteral("@2x");
    QVERIFY(sheet.save(m_directory.filePath(QStringLiteral("symbols") + suffix + QStringLiteral(".png"))));
}

// Supplies a main() with a QApplication, which the widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPreviewScreenshots)
#include "tst_PreviewScreenshots.moc"
