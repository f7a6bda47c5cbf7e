/*
 * Carries the user's settings from the panel to the texts a command line is filled in with.
 * ChoiceFromPanel takes them over as an OutputChoice, ChoiceForNextFile mixes two of these during
 * a batch, and SelectionOf splits the frame size into its sides, which ChoiceKey reuses for its
 * record of a conversion.
 */
#include "profiles/outputchoice.h"

OutputChoice ChoiceFromPanel(const OutputPanel &panel, bool namingBySource, PictureFit fit)
{
    OutputChoice choice;
    choice.type = panel.type;
    choice.frameSize = panel.frameSizeLabel;
    choice.bitrate = panel.bitrateLabel;
    choice.frameRate = panel.frameRateLabel;
    choice.namingBySource = namingBySource;
    choice.fit = fit;
    choice.maxBytes = panel.maxBytes;
    return choice;
}

OutputChoice ChoiceForNextFile(const OutputChoice &atStart, const OutputChoice &now)
{
    OutputChoice next = atStart;
    next.type = now.type;
    // passSize() and passRate() fall back to the frame size and rate of `now` where it has no pass
    // values of its own.
    next.passFrameSize = now.passSize();
    next.passFrameRate = now.passRate();
    return next;
}

OutputSelection SelectionOf(const OutputChoice &choice)
{
    OutputSelection selection;
    selection.type = choice.type;
    // "320x240" gives "320" and "240"; a word without an "x" becomes the width and leaves the
    // height empty.
    const qsizetype x = choice.frameSize.indexOf(QLatin1Char('x'));
    selection.strWidth = x < 0 ? choice.frameSize : choice.frameSize.left(x);
    selection.strHeight = x < 0 ? QString() : choice.frameSize.mid(x + 1);
    selection.strBitrate = choice.bitrate;
    selection.strFrameRate = choice.frameRate;
    selection.fit = choice.fit;
    return selection;
}

QString ChoiceKey(const OutputChoice &choice)
{
    const OutputSelection texts = SelectionOf(choice);
    QString key = QStringLiteral("%1 %2x%3 %4 %5")
                      .arg(QString::fromUtf8(ProfileOf(choice.type).cliName), texts.strWidth,
                           texts.strHeight, texts.strBitrate, texts.strFrameRate);
    if (choice.fit != PictureFit::Bars)
        key += QLatin1Char(' ') + PictureFitName(choice.fit);
    if (choice.sizeLimit() > 0)
        key += QStringLiteral(" max=%1").arg(choice.sizeLimit());
    return key;
}
