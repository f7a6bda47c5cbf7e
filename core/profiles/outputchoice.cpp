/*
 * Carries the user's settings from the panel to a choice, from the choice to what one batch takes,
 * and from there to the text key kept in the list. The texts pass through unchecked.
 */
#include "profiles/outputchoice.h"

OutputChoice ChoiceFromPanel(const OutputPanel &panel, bool namingBySource, PictureFit fit)
{
    // The values go in by position, so they must follow the order of OutputChoice's fields: the
    // three neighbouring texts would swap without a compile error.
    return {panel.type,
            CurrentOutputFlags(panel),
            panel.frameSizeLabel,
            panel.bitrateLabel,
            panel.frameRateLabel,
            namingBySource,
            fit,
            panel.maxBytes};
}

OutputSelection SelectionOf(const OutputChoice &choice)
{
    OutputSelection selection;
    selection.type = choice.type;
    const qsizetype x = choice.frameSize.indexOf(QLatin1Char('x'));
    // "320x240" gives "320" and "240"; a word without an "x" becomes the width, with an empty
    // height.
    selection.strWidth = x < 0 ? choice.frameSize : choice.frameSize.left(x);
    selection.strHeight = x < 0 ? QString() : choice.frameSize.mid(x + 1);
    selection.strBitrate = choice.bitrate;
    selection.strFrameRate = choice.frameRate;
    selection.fit = choice.fit;
    selection.maxBytes = choice.maxBytes;
    return selection;
}

QString ChoiceKey(OutputType type, const OutputSelection &captured)
{
    QString key = QStringLiteral("%1 %2x%3 %4 %5")
                      .arg(QString::fromUtf8(ProfileOf(type).cliName), captured.strWidth,
                           captured.strHeight, captured.strBitrate, captured.strFrameRate);
    if (captured.fit != PictureFit::Bars)
        key += QLatin1Char(' ') + PictureFitName(captured.fit);
    if (captured.maxBytes > 0 && TakesSizeLimit(type))
        key += QStringLiteral(" max=%1").arg(captured.maxBytes);
    return key;
}
