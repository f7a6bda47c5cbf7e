/*
 * Brings back the list and output choice of the last run and sets the output boxes to match.
 * RestoreQueue comes first; its choice then goes to KeptOutputType, and to ShowKeptEntries once
 * the boxes hold that type's entries.
 */
#include "window/queuerestore.h"

#include "engine/sizelimit.h"

#include "session/conversionsession.h"
#include "window/statustexts.h"

#include <QComboBox>

RestoredQueue RestoreQueue(ConversionSession &session, const QString &file)
{
    QueueFileState state = QueueFileState::Missing;
    QString movedTo;
    // The call fills state and movedTo through the pointers, so both are read only after it. A
    // state other than the two below leaves the problem empty.
    RestoredQueue restored{session.keepListIn(file, &state, &movedTo), {}};
    if (state == QueueFileState::Damaged) {
        qWarning("zepora: %s could not be read; it was moved to %s and the list starts empty",
                 qPrintable(file), qPrintable(movedTo));
        restored.problem = QueueFileDamagedText(movedTo);
    } else if (state == QueueFileState::HeldElsewhere) {
        qWarning("zepora: another running copy keeps the list in %s; this one's list is not saved",
                 qPrintable(file));
        restored.problem = QueueFileHeldElsewhereText();
    }
    return restored;
}

std::optional<OutputType> KeptOutputType(const QueueChoice &choice)
{
    const std::optional<OutputType> type = OutputTypeFromCliName(choice.type);
    // A name that is still known is not enough: the type must also be open to choice now.
    if (!type || !ProfileOf(*type).selectable)
        return std::nullopt;
    return type;
}

void ShowKeptEntries(const QueueChoice &choice, const ChoiceBoxes &boxes)
{
    // Looks up the data stored with an entry, not the text shown, so translated entries are still
    // found.
    const auto pick = [](QComboBox *box, const QString &text) {
        if (const int index = box->findData(text); index >= 0)
            box->setCurrentIndex(index);
    };
    pick(boxes.frameSize, choice.frameSize);
    pick(boxes.bitrate, choice.bitrate);
    // The size limit below is not picked this way, as it may be a typed number; 0 without an entry
    // of its own leaves the box alone.
    pick(boxes.frameRate, choice.frameRate);
    // A limit typed then is none of the entries: it shows as typed.
    if (const int index = boxes.maxSize->findData(choice.maxBytes); index >= 0)
        boxes.maxSize->setCurrentIndex(index);
    else if (choice.maxBytes > 0 && boxes.maxSize->isEditable())
        boxes.maxSize->setEditText(MegabytesText(choice.maxBytes));
}
