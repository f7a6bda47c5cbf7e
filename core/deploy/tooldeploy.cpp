#include "deploy/tooldeploy.h"

#include "deploy/toolnames.h"
#include "platform/privatefolder.h"
#include "platform/toolfolder.h"

#include <QDir>
#include <QResource>
#include <QStringList>

#include <algorithm>

QString g_szToolDir;

namespace {

const StoredTool kTools[] = {
    {2, kSecondEncoderTool, ":/tools/ffmpeg"},
    {3, kEncoderTool, ":/tools/mencoder"},
    {4, kMuxerTool, ":/tools/mp4creator"},
    {5, kProberTool, ":/tools/mplayer"},
};

// Codec libraries the tools of other builds loaded from "Codecs/"; none is stored in this program.
struct StoredCodec {
    int nCodec;
    const char *fileName;
};
const StoredCodec kCodecs[] = {
    {1, "atrc.dll"}, {2, "drvc.dll"},      {3, "pncrt.dll"},
    {4, "sipr.dll"}, {5, "wms10dmod.dll"}, {6, "wmv10dmod.dll"},
};

constexpr char kCodecFolder[] = "Codecs/";

// Exactly: a copy that lets others write it or runs with another user's or group's rights is
// written again.
constexpr int kToolMode = 0755;

const StoredTool *findTool(int nTool)
{
    const auto tool = std::ranges::find(kTools, nTool, &StoredTool::nTool);
    return tool == std::end(kTools) ? nullptr : tool;
}

} // namespace

std::span<const StoredTool> StoredTools() { return kTools; }

QByteArrayView StoredToolBytes(int nTool)
{
    const StoredTool *tool = findTool(nTool);
    if (!tool)
        return {};
    const QResource resource(QString::fromLatin1(tool->resource));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(resource.data()), resource.size());
}

bool DeployTool(const QString &toolDir, int nTool, QString *error)
{
    PrivateFolder folder;
    if (!folder.open(toolDir, error))
        return false;
    const StoredTool *tool = findTool(nTool);
    if (!tool) {
        if (error)
            *error = QStringLiteral("no tool %1 is stored in this program").arg(nTool);
        return false;
    }
    const QByteArrayView bytes = StoredToolBytes(nTool);
    const QString name = QLatin1String(tool->fileName);
    if (bytes.isEmpty()) {
        if (error)
            *error = QStringLiteral("the program holds no bytes for %1").arg(name);
        return false;
    }
    // Reading an unchanged tool back costs a fraction of writing it, and every start still repairs
    // a changed one.
    return folder.holds(name, bytes, kToolMode) || folder.replace(name, bytes, kToolMode, error);
}

bool DeployCodec(const QString &toolDir, int nCodec)
{
    QDir().mkpath(toolDir + QLatin1String(kCodecFolder));
    Q_UNUSED(nCodec);
    return false;
}

bool DeployStoredTools(const QString &toolDir, QString *error)
{
    g_szToolDir = toolDir;
    // Nothing is written into a folder that is refused: through a link it could be anyone's.
    if (!CreatePrivateFolder(toolDir, error))
        return false;
    QStringList failures;
    for (const StoredTool &tool : kTools) {
        QString failure;
        if (!DeployTool(toolDir, tool.nTool, &failure))
            failures << failure;
    }
    for (const StoredCodec &codec : kCodecs)
        DeployCodec(toolDir, codec.nCodec);
    if (error)
        *error = failures.join(QStringLiteral("; "));
    return failures.isEmpty();
}
