/*
 * Finds a system colour by looking up its role in the application palette.
 */
#include "controls/syscolors.h"

#include <QGuiApplication>
#include <QPalette>

QColor GetSysColor(SysColor role)
{
    static constexpr struct {
        SysColor role;
        QPalette::ColorRole palette;
    } kRoles[] = {
        {SysColor::BtnFace, QPalette::Button},        {SysColor::BtnShadow, QPalette::Dark},
        {SysColor::BtnHighlight, QPalette::Light},    {SysColor::BtnText, QPalette::ButtonText},
        {SysColor::WindowText, QPalette::WindowText},
    };
    // Read on each call; a colour the caller has stored does not follow later palette changes.
    const QPalette palette = QGuiApplication::palette();
    for (const auto &entry : kRoles)
        if (entry.role == role)
            return palette.color(QPalette::Active, entry.palette);
    // A role without a table entry gives an invalid colour.
    return {};
}
