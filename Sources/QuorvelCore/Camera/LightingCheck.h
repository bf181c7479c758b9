// SPDX-License-Identifier: MIT
#pragma once

#include "Camera/VideoFrame.h"

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <vector>

/// What the lighting of a picture says to the person in it.
enum class LightingVerdict { fine, tooDark, backlit, tooBright };
Q_DECLARE_METATYPE(LightingVerdict)

/// A small grid of brightness values (0 to 255) taken from a picture, row by row.
struct LumaSample final {
    int width = 0;
    int height = 0;
    /// The sampled picture's width divided by its height; 0 when it is the sample's own.
    double pictureAspect = 0;
    std::vector<std::uint8_t> luma;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    std::uint8_t at(int x, int y) const { return luma[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

/// The figures the verdict is drawn from: the mean brightness where a face sits (the centre, from
/// a little below the top to a little below the middle) and in the rest of the frame, and the share of the face's
/// samples that are crushed to black or clipped to white.
struct LightingMeasurement final {
    double faceLuma = 0;
    double surroundLuma = 0;
    double faceShadowShare = 0;
    double faceHighlightShare = 0;
};

/// Judges the lighting of a camera picture from a small subsample, cheap enough to run a few times
/// a second on the streaming thread. It measures only: it never touches the picture.
class LightingCheck final
{
public:
    static constexpr int sampleWidth = 64;
    static constexpr int sampleHeight = 36;

    /// About sampleWidth by sampleHeight pixels spread evenly over frame, as luma; a smaller frame
    /// gives one sample per pixel. An invalid frame gives an empty sample.
    static LumaSample sample(const VideoFrame &frame);
    /// An empty sample measures as mid grey, which judges as fine.
    static LightingMeasurement measure(const LumaSample &sample);
    static LightingVerdict judge(const LightingMeasurement &measurement);
    static LightingVerdict verdict(const LumaSample &sample) { return judge(measure(sample)); }

    /// The hint's first line, translated; empty for fine.
    static QString title(LightingVerdict verdict);
    /// What to do about it, translated; empty for fine.
    static QString advice(LightingVerdict verdict);
};

/// Keeps a hint calm: a new verdict is shown only once it has been measured for holdNs without a
/// break, so a passing shadow or a hand in front of the lens does not make it flicker, and a shown
/// hint leaves only once the picture has been fine (or another verdict) for as long. Time comes in
/// with each measurement, so it runs on capture time and tests need no clock.
class LightingHintFilter final
{
public:
    static constexpr qint64 defaultHoldNs = 1'000'000'000;

    explicit LightingHintFilter(qint64 holdNs = defaultHoldNs) : m_holdNs(holdNs) {}

    /// Takes the verdict measured at timeNs (any steady clock, growing); true when the shown verdict
    /// changed.
    bool update(LightingVerdict measured, qint64 timeNs);
    LightingVerdict shown() const { return m_shown; }
    /// Back to fine, with nothing pending.
    void reset();

private:
    qint64 m_holdNs;
    LightingVerdict m_shown = LightingVerdict::fine;
    LightingVerdict m_candidate = LightingVerdict::fine;
    qint64 m_candidateSinceNs = 0;
};
