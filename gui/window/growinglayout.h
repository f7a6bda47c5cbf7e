#pragma once

#include <QRect>
#include <QSize>

// Where each control of a window designed at one size goes when the window is larger: the
// right-hand panel keeps to the right edge, the list takes the room left, and what stands under
// the list keeps to the bottom, the lines that reach across the left side stretching with the
// list, and what spans the whole window (the banner) stays on top and spans it. A window no larger
// than designed keeps the designed places. Plain geometry, in pixels.
class GrowingLayout {
public:
    // `rightPanelLeft`: a control that begins there or further right is of the right-hand panel.
    // `acrossTheLeftRight`: a control under the list that reaches there or further stretches with
    // it.
    GrowingLayout(QSize designedSize, QRect designedList, int rightPanelLeft, int acrossTheLeftRight);

    // How much wider and taller than designed a window of this size is; never less than nothing.
    QSize growth(QSize windowSize) const;
    // The list's place in a window of this size.
    QRect listPlace(QSize windowSize) const;
    // The place of any other control, designed at `designed`, in a window of this size.
    QRect placeOf(const QRect &designed, QSize windowSize) const;

private:
    QSize m_designedSize;
    QRect m_designedList;
    int m_rightPanelLeft;
    int m_acrossTheLeftRight;
};
