#pragma once

#include <QCoreApplication>
#include <QString>

// The program's texts are its Chinese texts; every one is marked for the translation tools with
// QT_TRANSLATE_NOOP in the context "Zepora" where it is written, and translated where it is shown.
inline constexpr char kTextContext[] = "Zepora";

// The text in the user's language; a text that has no translation, or is one already, comes back as
// it is.
inline QString UiText(const char *source) { return QCoreApplication::translate(kTextContext, source); }
inline QString UiText(const QString &source) { return UiText(source.toUtf8().constData()); }
