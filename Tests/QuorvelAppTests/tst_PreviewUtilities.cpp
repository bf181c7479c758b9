// SPDX-License-Identifier: MIT
#include "Utilities/AppearanceColorScheme.h"
#include "Utilities/SymbolDrawing.h"
#include "Utilities/SymbolIcon.h"
#include "Utilities/SystemSettingsOpener.h"

#include "AppTestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace {

/// Every symbol name the application uses.
const QStringList symbolNames{QStringLiteral("video.fill"),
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

/// The drawing of svg in a 24 by 24 image, over transparency.
QImage draw(const QByteArray &svg)
{
    // The image is as large as the viewBox that svg() writes, so one SVG unit is one pixel and the
    // tests can use SVG coordinates directly as pixel positions.
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the checks for clear points need an alpha of
    // exactly 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    SymbolDrawing::fromSvg(svg).paint(painter, QRectF(0, 0, 24, 24));
    return image;
}

// Wraps body in a root element with a 24 by 24 viewBox, the size draw() paints at.
QByteArray svg(const QByteArray &body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\">" + body + "</svg>";
}

// Counts each pixel with any alpha at all, so the faint pixels of smoothed edges count as much as
// solid ones and the result can exceed the shape's exact area.
int coveredPixels(const QImage &image)
{
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            covered += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    }
    return covered;
}

/// An icon theme of PNG icons, in a directory of its own.
class IconTheme
{
public:
    // Writes a complete theme to disk first and only then makes it the current one, so that QIcon
    // finds the index and the pictures when it looks the theme up.
    explicit IconTheme(const QStringList &pngNames, const QStringList &unreadableNames = {})
    {
        // The part after Test/ has to match the Directories entry and the section name in
        // index.theme, or the icons would not be found.
        const QString icons = m_directory.filePath(QStringLiteral("Test/16x16/actions"));
        QDir().mkpath(icons);
        QFile index(m_directory.filePath(QStringLiteral("Test/index.theme")));
        if (index.open(QIODevice::WriteOnly)) {
            index.write("[Icon Theme]\nName=Test\nDirectories=16x16/actions\n\n"
                        "[16x16/actions]\nSize=16\nType=Fixed\n");
        }
        // One solid colour lets a test recognise a theme icon by a single pixel.
        QImage red(16, 16, QImage::Format_ARGB32);
        red.fill(Qt::red);
        for (const QString &name : pngNames)
            red.save(icons + QLatin1Char('/') + name + QStringLiteral(".png"));
        // These files have the right name and ending but no picture data, so a lookup by file name
        // finds them and only the reading fails.
        for (const QString &name : unreadableNames) {
            QFile broken(icons + QLatin1Char('/') + name + QStringLiteral(".png"));
            if (broken.open(QIODevice::WriteOnly))
                broken.write("not a picture");
        }
        // The search paths and the theme name are settings of the whole process. They are kept
        // before being replaced, so that the destructor can put them back.
        m_searchPaths = QIcon::themeSearchPaths();
        m_themeName = QIcon::themeName();
        QIcon::setThemeSearchPaths({m_directory.path()});
        QIcon::setThemeName(QStringLiteral("Test"));
    }

    // Runs before the members are destroyed, so QIcon has stopped pointing at the temporary
    // directory by the time m_directory removes it.
    ~IconTheme()
    {
        QIcon::setThemeSearchPaths(m_searchPaths);
        QIcon::setThemeName(m_themeName);
    }

private:
    QTemporaryDir m_directory;
    QStringList m_searchPaths;
    QString m_themeName;
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data is no test itself: it fills the
// table of the slot with the same name, which then runs once per row.
class TestPreviewUtilities final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawsTheSvgThatSymbolsUse_data();
    void drawsTheSvgThatSymbolsUse();
    void refusesWhatIsNotAnSvgDrawing_data();
    void refusesWhatIsNotAnSvgDrawing();
    void everySymbolHasItsOwnDrawing_data();
    void everySymbolHasItsOwnDrawing();
    void tintedSymbolsTakeOneColourAtEveryPixelRatio();
    void themeIconsWinWhereTheyDraw();

    void appliesTheAppearanceToAWidgetTree_data();
    void appliesTheAppearanceToAWidgetTree();
    void schemesKeepTextReadable();

    void opensTheCameraPageThenThePrivacyPage_data();
    void opensTheCameraPageThenThePrivacyPage();
};

// Each row names points that must be painted and points that must stay empty. They lie away from
// the edges, because smoothing would give an edge pixel an alpha in between.
void TestPreviewUtilities::drawsTheSvgThatSymbolsUse_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QList<QPoint>>("covered");
    QTest::addColumn<QList<QPoint>>("clear");

    const QPoint middle(12, 12);
    const QPoint top(12, 5);
    const QPoint bottom(12, 19);
    const QPoint corner(1, 1);
    QTest::newRow("rect, filled black by default")
        << svg("<rect x=\"4\" y=\"4\" width=\"16\" height=\"16\"/>") << QList<QPoint>{middle} << QList<QPoint>{corner};
    QTest::newRow("absolute path with H and V")
        << svg("<path d=\"M4 4 H20 V20 H4 Z\"/>") << QList<QPoint>{middle} << QList<QPoint>{corner};
    // Number pairs after the first one of a relative move are relative lines: from 4,4 the path
    // goes to 20,4, then 20,20, then 4,20, which is the same square as in the row above.
    QTest::newRow("relative path, lines implied after a move")
        << svg("<path d=\"m4 4 16 0 0 16 -16 0z\"/>") << QList<QPoint>{middle} << QList<QPoint>{corner};
    // The ends are 20 apart, twice the radius, so both possible arcs are half circles around
    // 12,12. The sweep flag alone decides: 1 passes through 12,2 and 0, in the next row, through
    // 12,22.
    QTest::newRow("arc sweeping over the top")
        << svg("<path d=\"M2 12 A10 10 0 0 1 22 12 Z\"/>") << QList<QPoint>{top} << QList<QPoint>{bottom};
    QTest::newRow("arc sweeping under the bottom")
        << svg("<path d=\"M2 12 A10 10 0 0 0 22 12 Z\"/>") << QList<QPoint>{bottom} << QList<QPoint>{top};
    // Flags are single digits and need no separator, so "1012 22" reads as large arc 1, sweep 0,
    // then the end point 12,22. Sweep 0 from the top to the bottom bulges to the left, which
    // covers 5,12 and leaves 19,12 clear.
    QTest::newRow("large arc, flags written together")
        << svg("<path d=\"M12 2A10 10 0 1012 22Z\"/>") << QList<QPoint>{QPoint(5, 12)} << QList<QPoint>{QPoint(19, 12)};
    // A ray from the middle crosses both squares, an even number of edges, so the middle counts as
    // outside.
    QTest::newRow("even-odd leaves a hole")
        << svg("<path fill-rule=\"evenodd\" d=\"M2 2 H22 V22 H2 Z M8 8 H16 V16 H8 Z\"/>")
        << QList<QPoint>{QPoint(4, 12)} << QList<QPoint>{middle};
    // Both squares run in the same direction, so the winding number in the middle is 2. That is
    // not zero, and the inner square is filled as well.
    QTest::newRow("nonzero fills the same shape through") << svg("<path d=\"M2 2 H22 V22 H2 Z M8 8 H16 V16 H8 Z\"/>")
                                                          << QList<QPoint>{QPoint(4, 12), middle} << QList<QPoint>();
    // A stroke of 2 on radius 8 covers distances 7 to 9 from the centre, where both covered points
    // lie. The middle stays clear only if the group's fill="none" is inherited too.
    QTest::newRow("group's stroke reaches its children")
        << svg("<g fill=\"none\" stroke=\"#000\" stroke-width=\"2\"><circle cx=\"12\" cy=\"12\" r=\"8\"/></g>")
        << QList<QPoint>{QPoint(12, 4), QPoint(20, 12)} << QList<QPoint>{middle};
    // The stroke on the left edge at x 4 reaches from 3 to 5, so the pixel at 4,12 is fully inside
    // it.
    QTest::newRow("style attribute") << svg("<rect style=\"fill:none; stroke:#000; stroke-width:2\" x=\"4\" y=\"4\" "
                                            "width=\"16\" height=\"16\"/>")
                                     << QList<QPoint>{QPoint(4, 12)} << QList<QPoint>{middle};
    // If the rect in defs were drawn it would cover the whole image, the corner included. The
    // circle reaches up only to y 9, which leaves the point at 12,5 clear.
    QTest::newRow("definitions and titles are not drawn")
        << svg("<title>t</title><defs><rect width=\"24\" height=\"24\"/></defs><circle cx=\"12\" cy=\"12\" r=\"3\"/>")
        << QList<QPoint>{middle} << QList<QPoint>{corner, top};
    QTest::newRow("path data stops at an error, keeping what came before")
        << svg("<path d=\"M4 4 H20 V20 H4 Z M4 4 L junk 2 2\"/>") << QList<QPoint>{middle} << QList<QPoint>{corner};
    // The small rect gives the document something visible, so the test still has a covered point
    // to find.
    QTest::newRow("zero opacity draws nothing")
        << svg("<circle cx=\"12\" cy=\"12\" r=\"11\" opacity=\"0\"/><rect x=\"0\" y=\"0\" width=\"2\" height=\"2\"/>")
        << QList<QPoint>{corner} << QList<QPoint>{middle};
}

void TestPreviewUtilities::drawsTheSvgThatSymbolsUse()
{
    QFETCH(QByteArray, document);
    QFETCH(QList<QPoint>, covered);
    QFETCH(QList<QPoint>, clear);

    // A null drawing would pass the checks for clear points, so it is ruled out first.
    QVERIFY(!SymbolDrawing::fromSvg(document).isNull());
    const QImage image = draw(document);
    // Covered allows for some smoothing with an alpha above 200 of 255, while clear, below, allows
    // none.
    for (const QPoint &point : covered)
        QVERIFY2(qAlpha(image.pixel(point)) > 200,
                 qPrintable(QStringLiteral("covered at %1,%2").arg(point.x()).arg(point.y())));
    for (const QPoint &point : clear)
        QVERIFY2(qAlpha(image.pixel(point)) == 0,
                 qPrintable(QStringLiteral("clear at %1,%2").arg(point.x()).arg(point.y())));
}

void TestPreviewUtilities::refusesWhatIsNotAnSvgDrawing_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not XML") << QByteArray("M4 4 H20");
    QTest::newRow("another root") << QByteArray("<html><rect width=\"4\" height=\"4\"/></html>");
    // The rect is complete before the document breaks off, yet nothing of it may be kept. An error
    // in the XML refuses the whole drawing, unlike an error inside path data, which keeps the part
    // before it.
    QTest::newRow("unclosed") << QByteArray("<svg viewBox=\"0 0 24 24\"><rect width=\"4\" height=\"4\"/>");
    // Well-formed and with the right root, but a rect of zero width and an empty path leave no
    // shape to draw.
    QTest::newRow("nothing drawn") << svg("<rect width=\"0\" height=\"4\"/><path d=\"\"/>");
}

void TestPreviewUtilities::refusesWhatIsNotAnSvgDrawing()
{
    QFETCH(QByteArray, document);
    QVERIFY(SymbolDrawing::fromSvg(document).isNull());
    // Painting a null drawing must also be harmless: draw() still calls paint() on it, and the
    // image has to stay empty.
    QCOMPARE(coveredPixels(draw(document)), 0);
}

void TestPreviewUtilities::everySymbolHasItsOwnDrawing_data()
{
    QTest::addColumn<QString>("symbol");
    // The symbol name doubles as the row name, so a failure says which drawing is at fault.
    for (const QString &symbol : symbolNames)
        QTest::newRow(qPrintable(symbol)) << symbol;
}

void TestPreviewUtilities::everySymbolHasItsOwnDrawing()
{
    QFETCH(QString, symbol);
    QFile file(QStringLiteral(":/symbols/") + symbol + QStringLiteral(".svg"));
    QVERIFY2(file.open(QIODevice::ReadOnly), "compiled into the application");
    const SymbolDrawing drawing = SymbolDrawing::fromSvg(file.readAll());
    QVERIFY(!drawing.isNull());
    QCOMPARE(drawing.viewBox(), QRectF(0, 0, 24, 24));

    // Drawn without a theme to take it from, and drawing something that stays inside its box.
    const QImage image = SymbolIcon::pixmap(symbol, QSize(24, 24), 1.0, Qt::black).toImage();
    const int covered = coveredPixels(image);
    // The two limits are rough: of 576 pixels more than 24 and fewer than 432 may be covered. An
    // almost empty drawing fails the first, a solid block the second.
    QVERIFY2(covered > 24, "draws a shape");
    QVERIFY2(covered < 24 * 24 * 3 / 4, "is more than a filled square");
    QVERIFY(!SymbolIcon::icon(symbol).isNull());
}

void TestPreviewUtilities::tintedSymbolsTakeOneColourAtEveryPixelRatio()
{
    QVERIFY(SymbolIcon::icon(QStringLiteral("no.such.symbol")).isNull());
    QVERIFY(SymbolIcon::pixmap(QStringLiteral("no.such.symbol"), QSize(16, 16), 1.0, Qt::red).isNull());

    // The tint is half transparent on purpose. Painting two overlapping shapes with it one after
    // the other would give an alpha of about 192 instead of 128, which an opaque tint would hide.
    const QColor tint(40, 120, 220, 128);
    for (const qreal ratio : {1.0, 2.0}) {
        // The size is given in device-independent pixels: 17 by 17 at ratio 2 must yield 34 by 34
        // real pixels that still report a size of 17 by 17.
        const QPixmap pixmap = SymbolIcon::pixmap(QStringLiteral("video.fill"), QSize(17, 17), ratio, tint);
        QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(17, 17));
        QCOMPARE(pixmap.size(), QSize(17, 17) * ratio);
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaqueMost = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 0)
                    continue;
                // Where shapes overlap the tint is not doubled: no pixel is more opaque than it.
                QVERIFY(pixel.alpha() <= tint.alpha() + 1);
                opaqueMost = std::max(opaqueMost, pixel.alpha());
                // Fainter pixels are left out, because colour stored multiplied by a low alpha
                // comes back too coarsely. At alpha 64 one stored step is already about 4 colour
                // levels, a rounding error of about 2, which the tolerance of 3 still takes in.
                if (pixel.alpha() > 64) {
                    QVERIFY(qAbs(pixel.red() - tint.red()) <= 3);
                    QVERIFY(qAbs(pixel.blue() - tint.blue()) <= 3);
                }
            }
        }
        // The loop skips empty pixels and would pass on an empty image. This demands at least one
        // pixel at the tint's full strength.
        QVERIFY(opaqueMost >= tint.alpha() - 1);
    }
}

void TestPreviewUtilities::themeIconsWinWhereTheyDraw()
{
    {
        // The theme lives only inside this block, so its destructor has run before the last check
        // of the test.
        const IconTheme theme({QStringLiteral("window-close-symbolic")}, {QStringLiteral("emblem-system-symbolic")});
        const QIcon close = SymbolIcon::icon(QStringLiteral("xmark"));
        QCOMPARE(close.name(), QStringLiteral("window-close-symbolic"));
        // The name alone could be set without a picture behind it. The red centre pixel shows that
        // the theme's PNG is what gets drawn.
        QCOMPARE(close.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
        // The theme lists this one, but it cannot be read: the own drawing stands in.
        QCOMPARE(SymbolIcon::icon(QStringLiteral("gearshape")).name(), QStringLiteral("gearshape"));
        // No theme icon at all.
        QCOMPARE(SymbolIcon::icon(QStringLiteral("hand.raised")).name(), QStringLiteral("hand.raised"));
    }
    // The same symbol now gives its own drawing again, so an earlier answer from a theme must not
    // be kept once the theme has changed.
    QCOMPARE(SymbolIcon::icon(QStringLiteral("xmark")).name(), QStringLiteral("xmark"));
}

void TestPreviewUtilities::appliesTheAppearanceToAWidgetTree_data()
{
    QTest::addColumn<AppAppearance>("appearance");
    QTest::newRow("light") << AppAppearance::light;
    QTest::newRow("dark") << AppAppearance::dark;
    QTest::newRow("system") << AppAppearance::system;
}

void TestPreviewUtilities::appliesTheAppearanceToAWidgetTree()
{
    QFETCH(AppAppearance, appearance);
    QWidget window;
    auto *child = new QWidget(&window);
    // From each other scheme in turn, so that every change is seen.
    for (const AppAppearance before : {AppAppearance::light, AppAppearance::dark, AppAppearance::system}) {
        AppearanceColorScheme::apply(window, before);
        AppearanceColorScheme::apply(window, appearance);
        // An appearance without a scheme of its own, here system, is expected to show the
        // application's palette.
        const QPalette expected = colorScheme(appearance) ? AppearanceColorScheme::palette(*colorScheme(appearance))
                                                          : QApplication::palette();
        // The child never gets a palette directly. It has to take the window's colours by
        // inheritance, which is why both are compared.
        for (const QWidget *widget : {static_cast<const QWidget *>(&window), static_cast<const QWidget *>(child)}) {
            for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Button,
                                                   QPalette::ButtonText, QPalette::Highlight, QPalette::Base}) {
                QCOMPARE(widget->palette().color(role), expected.color(role));
            }
        }
        // The attribute tells a widget with its own palette from one that inherits. For system it
        // has to be cleared, not merely hidden behind equal colours, so that later changes of the
        // application's palette still reach the window.
        QCOMPARE(window.testAttribute(Qt::WA_SetPalette), appearance != AppAppearance::system);
    }
}

void TestPreviewUtilities::schemesKeepTextReadable()
{
    const QPalette light = AppearanceColorScheme::palette(ColorScheme::light);
    const QPalette dark = AppearanceColorScheme::palette(ColorScheme::dark);
    QVERIFY(!AppearanceColorScheme::isDark(light));
    QVERIFY(AppearanceColorScheme::isDark(dark));
    for (const QPalette &palette : {light, dark}) {
        for (const auto &[background, text] :
             {std::pair{QPalette::Window, QPalette::WindowText}, std::pair{QPalette::Base, QPalette::Text},
              std::pair{QPalette::Button, QPalette::ButtonText},
              std::pair{QPalette::Highlight, QPalette::HighlightedText}}) {
            // This is a difference in HSL lightness, from 0 to 1, and not a contrast ratio: black
            // on white gives 1, and two equally light colours give 0 however much their hues
            // differ.
            const qreal contrast = qAbs(palette.color(background).lightnessF() - palette.color(text).lightnessF());
            QVERIFY2(contrast > 0.4, qPrintable(QStringLiteral("roles %1/%2").arg(background).arg(text)));
        }
        // Disabled text has to look different from active text in both schemes.
        QVERIFY(palette.color(QPalette::Disabled, QPalette::WindowText) != palette.color(QPalette::WindowText));
    }
}

void TestPreviewUtilities::opensTheCameraPageThenThePrivacyPage_data()
{
    QTest::addColumn<QStringList>("failingPrograms");
    QTest::addColumn<QList<QStringList>>("failingCommandLines");
    QTest::addColumn<QList<QStringList>>("requests");

    // Each command line is one list, the program first and then its argument, the form in which
    // the workspace records and fails starts.
    const QStringList camera{QStringLiteral("gnome-control-center"), QStringLiteral("camera")};
    const QStringList privacy{QStringLiteral("gnome-control-center"), QStringLiteral("privacy")};
    QTest::newRow("camera page") << QStringList() << QList<QStringList>() << QList<QStringList>{camera};
    QTest::newRow("camera page fails") << QStringList() << QList<QStringList>{camera}
                                       << QList<QStringList>{camera, privacy};
    // Failing the program fails it with any argument, yet both pages are still expected to be
    // tried. The row above fails a single command line and lets the second one succeed.
    QTest::newRow("no GNOME Settings") << QStringList{QStringLiteral("gnome-control-center")} << QList<QStringList>()
                                       << QList<QStringList>{camera, privacy};
}

void TestPreviewUtilities::opensTheCameraPageThenThePrivacyPage()
{
    QFETCH(QStringList, failingPrograms);
    QFETCH(QList<QStringList>, failingCommandLines);
    QFETCH(QList<QStringList>, requests);

    RecordingDesktopWorkspace workspace;
    workspace.failingPrograms = failingPrograms;
    workspace.failingCommandLines = failingCommandLines;
    SystemSettingsOpener::openCameraPrivacy(workspace);
    // Failed attempts are recorded as well, so the list shows both which pages were tried and in
    // which order.
    QCOMPARE(workspace.startRequests, requests);
    QVERIFY(workspace.openedURLs.isEmpty());
}

QTEST_MAIN(TestPreviewUtilities)
#include "tst_PreviewUtilities.moc"
