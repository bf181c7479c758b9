// SPDX-License-Identifier: MIT
#include "Camera/LightingCheck.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

/// Gives the free functions the class's translation context, which lupdate reads from here.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(LightingCheck)
};

/// Below this a sample carries no detail (crushed shadow), above the other none either (clipped).
constexpr int shadowLuma = 24;
constexpr int highlightLuma = 245;

/// Where a face sits in a webcam picture: centred, from a little below the top to a little below
/// the middle, about a third of the picture's height wide whatever its proportions. Kept to the
/// face itself: a wider box would hold mostly the wall beside the head, which is just what tells
/// a backlit face apart. Fractions of the picture's height.
constexpr double faceHalfWidth = 0.16;
constexpr double faceTop = 0.22;
constexpr double faceBottom = 0.55;

/// A face this dark, or this much of it crushed, is too dark to show well.
constexpr double darkFaceLuma = 60;
constexpr double darkFaceShadowShare = 0.45;
/// A face this bright, or this much of it clipped, is washed out.
constexpr double brightFaceLuma = 205;
constexpr double brightFaceHighlightShare = 0.3;
/// Backlight: a bright surround at least this much brighter than a face that is not bright itself
/// (the face area holds some of the background around a head, so it never reads fully dark).
constexpr double backlitSurroundLuma = 150;
constexpr double backlitDifference = 50;
constexpr double backlitFaceLuma = 150;

/// Integer Rec. 601 luma of a 0xffRRGGBB pixel, as video cameras weigh it.
int lumaOf(quint32 pixel)
{
    const int red = int((pixel >> 16) & 0xff);
    const int green = int((pixel >> 8) & 0xff);
    const int blue = int(pixel & 0xff);
    return (77 * red + 150 * green + 29 * blue + 128) >> 8;
}

} // namespace

LumaSample LightingCheck::sample(const VideoFrame &frame)
{
    LumaSample sample;
    if (!frame.isValid())
        return sample;
    sample.width = std::min(frame.width, sampleWidth);
    sample.height = std::min(frame.height, sampleHeight);
    sample.pictureAspect = double(frame.width) / frame.height;
    sample.luma.resize(std::size_t(sample.width) * std::size_t(sample.height));
    std::size_t index = 0;
    for (int y = 0; y < sample.height; ++y) {
        // The centre of each cell, so that the edges of the picture weigh no more than its middle.
        const int sourceY = int((qint64(2 * y + 1) * frame.height) / (2 * sample.height));
        const auto *row = reinterpret_cast<const quint32 *>(frame.bits + qint64(sourceY) * frame.bytesPerLine);
        for (int x = 0; x < sample.width; ++x) {
            const int sourceX = int((qint64(2 * x + 1) * frame.width) / (2 * sample.width));
            sample.luma[index++] = std::uint8_t(lumaOf(row[sourceX]));
        }
    }
    return sample;
}

LightingMeasurement LightingCheck::measure(const LumaSample &sample)
{
    LightingMeasurement measurement;
    if (sample.isEmpty()) {
        measurement.faceLuma = measurement.surroundLuma = 128;
        return measurement;
    }
    // At least one sample wide and high, however small or narrow the picture.
    const double aspect = sample.pictureAspect > 0 ? sample.pictureAspect : double(sample.width) / sample.height;
    const double halfWidth = std::min(0.5, faceHalfWidth / aspect);
    const int left = std::clamp(int(std::floor((0.5 - halfWidth) * sample.width)), 0, sample.width - 1);
    const int right = std::max(left + 1, int(std::ceil((0.5 + halfWidth) * sample.width)));
    const int top = std::min(int(sample.height * faceTop), sample.height - 1);
    const int bottom = std::max(top + 1, int(std::ceil(sample.height * faceBottom)));

    qint64 faceSum = 0, surroundSum = 0;
    int faceCount = 0, surroundCount = 0, shadows = 0, highlights = 0;
    for (int y = 0; y < sample.height; ++y) {
        for (int x = 0; x < sample.width; ++x) {
            const int luma = sample.at(x, y);
            if (x >= left && x < right && y >= top && y < bottom) {
                faceSum += luma;
                ++faceCount;
                shadows += luma < shadowLuma;
                highlights += luma > highlightLuma;
            } else {
                surroundSum += luma;
                ++surroundCount;
            }
        }
    }
    measurement.faceLuma = double(faceSum) / faceCount;
    // A picture too small to have a surround is all face: nothing stands out behind it.
    measurement.surroundLuma = surroundCount ? double(surroundSum) / surroundCount : measurement.faceLuma;
    measurement.faceShadowShare = double(shadows) / faceCount;
    measurement.faceHighlightShare = double(highlights) / faceCount;
    return measurement;
}

LightingVerdict LightingCheck::judge(const LightingMeasurement &m)
{
    // Backlight first: a face against a window is dark too, but the fix is to turn, not a lamp.
    if (m.surroundLuma >= backlitSurroundLuma && m.surroundLuma - m.faceLuma >= backlitDifference &&
        m.faceLuma < backlitFaceLuma)
        return LightingVerdict::backlit;
    if (m.faceLuma < darkFaceLuma || m.faceShadowShare > darkFaceShadowShare)
        return LightingVerdict::tooDark;
    if (m.faceLuma > brightFaceLuma || m.faceHighlightShare > brightFaceHighlightShare)
        return LightingVerdict::tooBright;
    return LightingVerdict::fine;
}

QString LightingCheck::title(LightingVerdict verdict)
{
    switch (verdict) {
    case LightingVerdict::fine:
        break;
    case LightingVerdict::tooDark:
        return Texts::tr("Too dark");
    case LightingVerdict::backlit:
        return Texts::tr("Light behind you");
    case LightingVerdict::tooBright:
        return Texts::tr("Too bright");
    }
    return {};
}

QString LightingCheck::advice(LightingVerdict verdict)
{
    switch (verdict) {
    case LightingVerdict::fine:
        break;
    case LightingVerdict::tooDark:
        return Texts::tr("Face a window or turn on a lamp in front of you.");
    case LightingVerdict::backlit:
        return Texts::tr("Turn so the light falls on your face, or close the blind behind you.");
    case LightingVerdict::tooBright:
        return Texts::tr("Move away from the lamp or lower the screen brightness.");
    }
    return {};
}

bool LightingHintFilter::update(LightingVerdict measured, qint64 timeNs)
{
    if (measured == m_shown) {
        m_candidate = m_shown;
        return false;
    }
    if (measured != m_candidate) {
        m_candidate = measured;
        m_candidateSinceNs = timeNs;
        return false;
    }
    if (timeNs - m_candidateSinceNs < m_holdNs)
        return false;
    m_shown = measured;
    return true;
}

void LightingHintFilter::reset()
{
    m_shown = m_candidate = LightingVerdict::fine;
    m_candidateSinceNs = 0;
}
