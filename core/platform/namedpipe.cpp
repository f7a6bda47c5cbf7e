/*
 * Creates the FIFO with mkfifo and returns the system's message for errno when that fails.
 */
#include "platform/namedpipe.h"

#include <QFile>

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

QString MakeNamedPipe(const QString &path)
{
    if (mkfifo(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0)
        return {};
    return QString::fromStdString(std::error_code(errno, std::generic_category()).message());
}
