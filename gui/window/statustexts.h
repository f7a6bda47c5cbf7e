#pragma once

#include <QString>

// The status line's hints about the program's own folders, each naming the folder it is about.
QString OutputDirFailedText(const QString &folder);    // today's output folder could not be made
QString OutputDirNotOpenedText(const QString &folder); // no program opened the output folder
QString ToolsNotWrittenText(const QString &why);       // the tools could not be written; `why` names
                                                       // the folder or the file
QString ThumbnailFailedText(const QString &source);
QString QueueFileDamagedText(
    const QString
        &movedTo); // the kept list could not be read    // the PSP thumbnail of this source was not made
