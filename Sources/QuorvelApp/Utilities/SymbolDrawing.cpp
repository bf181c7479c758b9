// SPDX-License-Identifier: MIT
#include "Utilities/SymbolDrawing.h"

#include <QHash>
#include <QPainter>
#include <QStringView>
#include <QXmlStreamReader>

#include <QtMath>

#include <cmath>
#include <numbers>

namespace {

/// The painting attributes in force on an element, inherited from its ancestors as SVG does.
struct PaintStyle {
    std::optional<QColor> fill = QColor(Qt::black);
    std::optional<QColor> stroke;
    qreal strokeWidth = 1.0;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    Qt::FillRule fillRule = Qt::WindingFill;
    qreal opacity = 1.0;
    qreal fillOpacity = 1.0;
    qreal strokeOpacity = 1.0;
};

std::optional<QColor> readPaint(QStringView value, bool *ok)
{
    *ok = true;
    if (value == u"none")
        return std::nullopt;
    // The symbols are monochrome; the colour they are shown in is chosen where they are drawn.
    if (value == u"currentColor")
        return QColor(Qt::black);
    const QColor color = QColor::fromString(value);
    *ok = color.isValid();
    return color;
}

void applyAttribute(PaintStyle &style, QStringView name, QStringView value)
{
    bool ok = true;
    if (name == u"fill") {
        const std::optional<QColor> paint = readPaint(value, &ok);
        if (ok)
            style.fill = paint;
    } else if (name == u"stroke") {
        const std::optional<QColor> paint = readPaint(value, &ok);
        if (ok)
            style.stroke = paint;
    } else if (name == u"stroke-width") {
        const double width = value.toDouble(&ok);
        if (ok && width >= 0)
            style.strokeWidth = width;
    } else if (name == u"stroke-linecap") {
        if (value == u"round")
            style.cap = Qt::RoundCap;
        else if (value == u"square")
            style.cap = Qt::SquareCap;
        else if (value == u"butt")
            style.cap = Qt::FlatCap;
    } else if (name == u"stroke-linejoin") {
        if (value == u"round")
            style.join = Qt::RoundJoin;
        else if (value == u"bevel")
            style.join = Qt::BevelJoin;
        else if (value == u"miter")
            style.join = Qt::MiterJoin;
    } else if (name == u"fill-rule") {
        style.fillRule = value == u"evenodd" ? Qt::OddEvenFill : Qt::WindingFill;
    } else if (name == u"opacity" || name == u"fill-opacity" || name == u"stroke-opacity") {
        const double opacity = value.toDouble(&ok);
        if (!ok)
            return;
        const qreal clamped = qBound(0.0, opacity, 1.0);
        if (name == u"opacity")
            style.opacity *= clamped;
        else if (name == u"fill-opacity")
            style.fillOpacity = clamped;
        else
            style.strokeOpacity = clamped;
    }
}

PaintStyle styleFor(const QXmlStreamAttributes &attributes, PaintStyle style)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == u"style") {
            // style="fill:none;stroke-width:2": the same attributes in CSS form.
            const QStringView declarations = attribute.value();
            for (QStringView declaration : declarations.split(u';', Qt::SkipEmptyParts)) {
                const qsizetype colon = declaration.indexOf(u':');
                if (colon > 0)
                    applyAttribute(style, declaration.left(colon).trimmed(), declaration.mid(colon + 1).trimmed());
            }
        } else {
            applyAttribute(style, attribute.name(), attribute.value().trimmed());
        }
    }
    return style;
}

/// Reads the numbers and flags of SVG path data and point lists.
class NumberReader
{
public:
    explicit NumberReader(QStringView text) : m_text(text) {}

    void skipSeparators()
    {
        while (m_position < m_text.size() && (m_text[m_position].isSpace() || m_text[m_position] == u','))
            ++m_position;
    }

    bool atEnd()
    {
        skipSeparators();
        return m_position >= m_text.size();
    }

    /// The next character without consuming it, after separators; a null character at the end.
    QChar peek()
    {
        skipSeparators();
        return m_position < m_text.size() ? m_text[m_position] : QChar();
    }

    QChar take() { return m_text[m_position++]; }

    bool startsNumber()
    {
        const QChar next = peek();
        return next.isDigit() || next == u'-' || next == u'+' || next == u'.';
    }

    std::optional<qreal> number()
    {
        skipSeparators();
        const qsizetype start = m_position;
        auto digits = [&] {
            const qsizetype from = m_position;
            while (m_position < m_text.size() && m_text[m_position].isDigit())
                ++m_position;
            return m_position > from;
        };
        if (m_position < m_text.size() && (m_text[m_position] == u'-' || m_text[m_position] == u'+'))
            ++m_position;
        bool any = digits();
        if (m_position < m_text.size() && m_text[m_position] == u'.') {
            ++m_position;
            any = digits() || any;
        }
        if (!any) {
            m_position = start;
            return std::nullopt;
        }
        if (m_position < m_text.size() && (m_text[m_position] == u'e' || m_text[m_position] == u'E')) {
            const qsizetype exponentStart = m_position++;
            if (m_position < m_text.size() && (m_text[m_position] == u'-' || m_text[m_position] == u'+'))
                ++m_position;
            if (!digits())
                m_position = exponentStart;
        }
        bool ok = false;
        const double value = m_text.mid(start, m_position - start).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        return value;
    }

    /// An arc flag, which may be written without a separator before the next number ("a1 1 0 01.5 2").
    std::optional<bool> flag()
    {
        const QChar next = peek();
        if (next != u'0' && next != u'1')
            return std::nullopt;
        ++m_position;
        return next == u'1';
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
};

/// Appends the elliptical arc of SVG's endpoint form as cubic curves, following the conversion to
/// the centre form in the SVG recommendation's implementation notes.
void appendArc(QPainterPath &path, QPointF from, qreal rx, qreal ry, qreal rotationDegrees, bool largeArc, bool sweep,
               QPointF to)
{
    if (from == to)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (qFuzzyIsNull(rx) || qFuzzyIsNull(ry)) {
        path.lineTo(to);
        return;
    }
    const qreal phi = qDegreesToRadians(rotationDegrees);
    const qreal cosPhi = std::cos(phi);
    const qreal sinPhi = std::sin(phi);
    const qreal dx = (from.x() - to.x()) / 2;
    const qreal dy = (from.y() - to.y()) / 2;
    const qreal x1 = cosPhi * dx + sinPhi * dy;
    const qreal y1 = -sinPhi * dx + cosPhi * dy;

    // Radii too small to join the points grow until they just do.
    const qreal lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const qreal numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const qreal denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    qreal coefficient = denominator > 0 ? std::sqrt(std::max<qreal>(0, numerator / denominator)) : 0;
    if (largeArc == sweep)
        coefficient = -coefficient;
    const qreal cxPrime = coefficient * rx * y1 / ry;
    const qreal cyPrime = -coefficient * ry * x1 / rx;
    const qreal cx = cosPhi * cxPrime - sinPhi * cyPrime + (from.x() + to.x()) / 2;
    const qreal cy = sinPhi * cxPrime + cosPhi * cyPrime + (from.y() + to.y()) / 2;

    auto angle = [](qreal ux, qreal uy, qreal vx, qreal vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const qreal ux = (x1 - cxPrime) / rx;
    const qreal uy = (y1 - cyPrime) / ry;
    const qreal vx = (-x1 - cxPrime) / rx;
    const qreal vy = (-y1 - cyPrime) / ry;
    const qreal startAngle = angle(1, 0, ux, uy);
    qreal sweepAngle = angle(ux, uy, vx, vy);
    if (!sweep && sweepAngle > 0)
        sweepAngle -= 2 * std::numbers::pi;
    else if (sweep && sweepAngle < 0)
        sweepAngle += 2 * std::numbers::pi;

    auto point = [&](qreal a) {
        return QPointF(cx + cosPhi * rx * std::cos(a) - sinPhi * ry * std::sin(a),
                       cy + sinPhi * rx * std::cos(a) + cosPhi * ry * std::sin(a));
    };
    auto tangent = [&](qreal a) {
        return QPointF(-cosPhi * rx * std::sin(a) - sinPhi * ry * std::cos(a),
                       -sinPhi * rx * std::sin(a) + cosPhi * ry * std::cos(a));
    };
    // Quarter turns at most, where a cubic stays within a hair of the ellipse.
    const int segments = std::max(1, int(std::ceil(std::abs(sweepAngle) / (std::numbers::pi / 2) - 1e-9)));
    const qreal step = sweepAngle / segments;
    const qreal handle = 4.0 / 3.0 * std::tan(step / 4);
    for (int segment = 0; segment < segments; ++segment) {
        const qreal a1 = startAngle + segment * step;
        const qreal a2 = a1 + step;
        const QPointF end = segment == segments - 1 ? to : point(a2);
        path.cubicTo(point(a1) + handle * tangent(a1), point(a2) - handle * tangent(a2), end);
    }
}

/// SVG path data; reading stops at the first error, keeping what was read, as SVG asks.
QPainterPath readPathData(QStringView data)
{
    QPainterPath path;
    NumberReader reader(data);
    QChar command;
    QPointF current;
    QPointF subpathStart;
    QPointF lastControl;
    QChar lastCommand;

    while (!reader.atEnd()) {
        if (reader.peek().isLetter()) {
            command = reader.take();
        } else if (command.isNull()) {
            break;
        }
        const bool relative = command.isLower();
        const QChar upper = command.toUpper();
        const QPointF origin = relative ? current : QPointF();

        auto numbers = [&](int count, qreal *out) {
            for (int index = 0; index < count; ++index) {
                const std::optional<qreal> value = reader.number();
                if (!value)
                    return false;
                out[index] = *value;
            }
            return true;
        };

        if (upper == u'Z') {
            path.closeSubpath();
            current = subpathStart;
            lastCommand = upper;
            // A close takes no numbers; a number after it is an error.
            if (!reader.atEnd() && !reader.peek().isLetter())
                break;
            continue;
        }

        qreal v[7];
        bool ok = true;
        switch (upper.unicode()) {
        case u'M':
            ok = numbers(2, v);
            if (ok) {
                current = origin + QPointF(v[0], v[1]);
                path.moveTo(current);
                subpathStart = current;
                // Further pairs after a move are lines.
                command = relative ? u'l' : u'L';
            }
            break;
        case u'L':
            ok = numbers(2, v);
            if (ok) {
                current = origin + QPointF(v[0], v[1]);
                path.lineTo(current);
            }
            break;
        case u'H':
            ok = numbers(1, v);
            if (ok) {
                current.setX((relative ? current.x() : 0) + v[0]);
                path.lineTo(current);
            }
            break;
        case u'V':
            ok = numbers(1, v);
            if (ok) {
                current.setY((relative ? current.y() : 0) + v[0]);
                path.lineTo(current);
            }
            break;
        case u'C':
        case u'S': {
            QPointF control1;
            QPointF control2;
            QPointF end;
            if (upper == u'C') {
                ok = numbers(6, v);
                control1 = origin + QPointF(v[0], v[1]);
                control2 = origin + QPointF(v[2], v[3]);
                end = origin + QPointF(v[4], v[5]);
            } else {
                ok = numbers(4, v);
                control1 = (lastCommand == u'C' || lastCommand == u'S') ? 2 * current - lastControl : current;
                control2 = origin + QPointF(v[0], v[1]);
                end = origin + QPointF(v[2], v[3]);
            }
            if (ok) {
                path.cubicTo(control1, control2, end);
                lastControl = control2;
                current = end;
            }
            break;
        }
        case u'Q':
        case u'T': {
            QPointF control;
            QPointF end;
            if (upper == u'Q') {
                ok = numbers(4, v);
                control = origin + QPointF(v[0], v[1]);
                end = origin + QPointF(v[2], v[3]);
            } else {
                ok = numbers(2, v);
                control = (lastCommand == u'Q' || lastCommand == u'T') ? 2 * current - lastControl : current;
                end = origin + QPointF(v[0], v[1]);
            }
            if (ok) {
                path.quadTo(control, end);
                lastControl = control;
                current = end;
            }
            break;
        }
        case u'A': {
            ok = numbers(3, v);
            const std::optional<bool> largeArc = ok ? reader.flag() : std::nullopt;
            const std::optional<bool> sweep = largeArc ? reader.flag() : std::nullopt;
            ok = sweep && numbers(2, v + 3);
            if (ok) {
                const QPointF end = origin + QPointF(v[3], v[4]);
                appendArc(path, current, v[0], v[1], v[2], *largeArc, *sweep, end);
                current = end;
            }
            break;
        }
        default:
            ok = false;
            break;
        }
        if (!ok)
            break;
        lastCommand = upper;
    }
    return path;
}

QList<QPointF> readPoints(QStringView text)
{
    QList<QPointF> points;
    NumberReader reader(text);
    while (!reader.atEnd()) {
        const std::optional<qreal> x = reader.number();
        const std::optional<qreal> y = x ? reader.number() : std::nullopt;
        if (!y)
            break;
        points.append(QPointF(*x, *y));
    }
    return points;
}

qreal numberAttribute(const QXmlStreamAttributes &attributes, QLatin1StringView name, qreal fallback = 0)
{
    bool ok = false;
    const double value = attributes.value(name).toDouble(&ok);
    return ok ? value : fallback;
}

QPainterPath shapePath(QStringView element, const QXmlStreamAttributes &attributes)
{
    QPainterPath path;
    if (element == u"path") {
        path = readPathData(attributes.value(QLatin1StringView("d")));
    } else if (element == u"rect") {
        const QRectF rect(numberAttribute(attributes, QLatin1StringView("x")),
                          numberAttribute(attributes, QLatin1StringView("y")),
                          numberAttribute(attributes, QLatin1StringView("width")),
                          numberAttribute(attributes, QLatin1StringView("height")));
        if (rect.isEmpty())
            return path;
        qreal rx = numberAttribute(attributes, QLatin1StringView("rx"), -1);
        qreal ry = numberAttribute(attributes, QLatin1StringView("ry"), -1);
        if (rx < 0)
            rx = std::max<qreal>(ry, 0);
        if (ry < 0)
            ry = rx;
        rx = std::min(rx, rect.width() / 2);
        ry = std::min(ry, rect.height() / 2);
        if (rx > 0 && ry > 0)
            path.addRoundedRect(rect, rx, ry);
        else
            path.addRect(rect);
    } else if (element == u"circle" || element == u"ellipse") {
        const QPointF center(numberAttribute(attributes, QLatin1StringView("cx")),
                             numberAttribute(attributes, QLatin1StringView("cy")));
        const qreal rx =
            numberAttribute(attributes, element == u"circle" ? QLatin1StringView("r") : QLatin1StringView("rx"));
        const qreal ry = element == u"circle" ? rx : numberAttribute(attributes, QLatin1StringView("ry"));
        if (rx > 0 && ry > 0)
            path.addEllipse(center, rx, ry);
    } else if (element == u"line") {
        path.moveTo(numberAttribute(attributes, QLatin1StringView("x1")),
                    numberAttribute(attributes, QLatin1StringView("y1")));
        path.lineTo(numberAttribute(attributes, QLatin1StringView("x2")),
                    numberAttribute(attributes, QLatin1StringView("y2")));
    } else if (element == u"polyline" || element == u"polygon") {
        const QList<QPointF> points = readPoints(attributes.value(QLatin1StringView("points")));
        if (points.size() < 2)
            return path;
        path.moveTo(points.first());
        for (qsizetype index = 1; index < points.size(); ++index)
            path.lineTo(points[index]);
        if (element == u"polygon")
            path.closeSubpath();
    }
    return path;
}

std::optional<QColor> withOpacity(const std::optional<QColor> &color, qreal opacity)
{
    if (!color)
        return std::nullopt;
    QColor result = *color;
    result.setAlphaF(float(result.alphaF() * opacity));
    return result;
}

} // namespace

SymbolDrawing SymbolDrawing::fromSvg(const QByteArray &svg)
{
    SymbolDrawing drawing;
    QXmlStreamReader reader(svg);
    QList<PaintStyle> styles;
    // Elements other than the ones drawn, and everything inside them (defs, metadata), are skipped.
    int skippedDepth = 0;

    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (skippedDepth > 0)
                --skippedDepth;
            else if (!styles.isEmpty())
                styles.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (skippedDepth > 0) {
            ++skippedDepth;
            continue;
        }

        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (styles.isEmpty()) {
            if (name != u"svg")
                return {};
            const QList<QPointF> box = readPoints(attributes.value(QLatin1StringView("viewBox")));
            if (box.size() == 2 && box[1].x() > 0 && box[1].y() > 0)
                drawing.m_viewBox = QRectF(box[0], QSizeF(box[1].x(), box[1].y()));
            else
                drawing.m_viewBox = QRectF(0, 0, numberAttribute(attributes, QLatin1StringView("width"), 24),
                                           numberAttribute(attributes, QLatin1StringView("height"), 24));
            styles.append(styleFor(attributes, PaintStyle()));
            continue;
        }

        const bool container = name == u"g";
        const bool drawn = name == u"path" || name == u"rect" || name == u"circle" || name == u"ellipse" ||
                           name == u"line" || name == u"polyline" || name == u"polygon";
        if (!container && !drawn) {
            skippedDepth = 1;
            continue;
        }
        const QPainterPath path = container ? QPainterPath() : shapePath(name, attributes);
        const PaintStyle style = styleFor(attributes, styles.last());
        styles.append(style);
        if (container || path.isEmpty())
            continue;

        Shape shape;
        shape.path = path;
        shape.path.setFillRule(style.fillRule);
        shape.fill = withOpacity(style.fill, style.opacity * style.fillOpacity);
        shape.stroke =
            style.strokeWidth > 0 ? withOpacity(style.stroke, style.opacity * style.strokeOpacity) : std::nullopt;
        shape.strokeWidth = style.strokeWidth;
        shape.cap = style.cap;
        shape.join = style.join;
        if (shape.fill || shape.stroke)
            drawing.m_shapes.append(shape);
    }
    if (reader.hasError() || drawing.m_viewBox.isEmpty())
        return {};
    return drawing;
}

void SymbolDrawing::paint(QPainter &painter, const QRectF &target, const std::optional<QColor> &color) const
{
    if (isNull() || target.isEmpty())
        return;
    const qreal scale = std::min(target.width() / m_viewBox.width(), target.height() / m_viewBox.height());

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(target.center());
    painter.scale(scale, scale);
    painter.translate(-m_viewBox.center());

    auto shown = [&](const QColor &own) {
        if (!color)
            return own;
        QColor result = *color;
        result.setAlphaF(float(result.alphaF() * own.alphaF()));
        return result;
    };
    for (const Shape &shape : m_shapes) {
        if (shape.fill)
            painter.fillPath(shape.path, shown(*shape.fill));
        if (shape.stroke) {
            QPen pen(shown(*shape.stroke), shape.strokeWidth, Qt::SolidLine, shape.cap, shape.join);
            painter.strokePath(shape.path, pen);
        }
    }
    painter.restore();
}
