// How long the window's event loop is kept from running: a timer asks for a turn every
// millisecond while files are added (the prober runs) and while a batch converts them; the longest
// gap between two turns is what a person would feel as a frozen window.
//   zepora-bench-stall [--type NAME] [--wall | --add-only] CLIP...
// Every clip is dropped on the window, all in one turn of the event loop (the harder case for the
// window than drops a person makes one by one); then the batch converts them all, to the output
// type named as zepora-cli names it (the window's first type without --type). Prints
// "adding_ms=… converting_ms=… files=… converted=… adding_s=… converting_s=…" last.
// With --wall nothing asks the event loop for turns, so that only the window's own work is timed:
// from the drops to the batch's end, printed as "wall_s=… files=… converted=…".
// With --add-only nothing converts: from the drops until the last row shows its length, printed as
// "adding_ms=… adding_s=… files=… probed=…".
#include "window/convertdlg.h"
#include "deploy/tooldeploy.h"
#include "platform/toolfolder.h"
#include "profiles/outputprofile.h"
#include "settings/settingsstore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

class StallMeter {
public:
    StallMeter()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start(1);
    }
    void reset()
    {
        m_last = m_started = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longestMs() const { return double(m_longest) / 1e6; }
    // Seconds since the last reset.
    double elapsedS() const { return double(m_clock.nsecsElapsed() - m_started) / 1e9; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_started = 0;
    qint64 m_longest = 0;
};

// Sleeps between events: processEvents with a time limit ignores WaitForMoreEvents and would spin,
// taking a processor from the tools it waits for.
void waitUntil(const std::function<bool()> &done)
{
    while (!done())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit());
    QApplication app(argc, argv);
    QStringList clips = QApplication::arguments().mid(1);
    std::optional<OutputType> type;
    const bool wallOnly = clips.removeAll(QStringLiteral("--wall")) > 0;
    const bool addOnly = clips.removeAll(QStringLiteral("--add-only")) > 0;
    if (const qsizetype named = clips.indexOf(QStringLiteral("--type")); named >= 0) {
        type = named + 1 < clips.size() ? OutputTypeFromCliName(clips[named + 1]) : std::nullopt;
        if (!type || !ProfileOf(*type).selectable) {
            std::fprintf(stderr,
                         "zepora-bench-stall: --type takes an output type as zepora-cli names it\n");
            return 2;
        }
        clips.remove(named, 2);
    }
    if (clips.isEmpty()) {
        std::fprintf(stderr, "usage: zepora-bench-stall [--type NAME] [--wall | --add-only] CLIP...\n");
        return 2;
    }
    WriteSettings(home.path(), false, false);
    DeployStoredTools(DefaultToolFolder());

    ConversionSession session({DefaultToolFolder()});
    CConvertDlg window(session);
    window.OnInitDialog({});
    if (type)
        window.OnOutputType(*type);
    window.show();
    QApplication::processEvents();
    if (wallOnly) {
        QElapsedTimer clock;
        clock.start();
        for (const QString &clip : clips)
            window.OnDropFiles({clip});
        waitUntil([&] { return !window.queue().isProbing(); });
        window.OnStart();
        waitUntil([&] { return !window.session().isRunning(); });
        const double wallS = double(clock.nsecsElapsed()) / 1e9;
        int converted = 0;
        for (const SourceEntry &entry : window.queue().entries())
            converted += IsConverted(entry.status);
        const int listed = window.sources().rowCount();
        std::printf("wall_s=%.3f files=%d converted=%d\n", wallS, listed, converted);
        return listed == clips.size() && converted == listed ? 0 : 1;
    }
    StallMeter meter;
    QApplication::processEvents();

    meter.reset();
    // A drop takes only its first file, so each clip comes in a drop of its own.
    for (const QString &clip : clips)
        window.OnDropFiles({clip});
    waitUntil([&] { return !window.queue().isProbing(); });
    const double adding = meter.longestMs();
    const double addingS = meter.elapsedS();
    const int listed = window.sources().rowCount();
    if (addOnly) {
        const auto probed = std::ranges::count_if(window.queue().entries(), [](const SourceEntry &entry) {
            return entry.details.accepted();
        });
        std::printf("adding_ms=%.1f adding_s=%.3f files=%d probed=%d\n", adding, addingS, listed,
                    int(probed));
        return listed == clips.size() && probed == listed ? 0 : 1;
    }

    meter.reset();
    window.OnStart();
    waitUntil([&] { return !window.session().isRunning(); });
    const double converting = meter.longestMs();
    const double convertingS = meter.elapsedS();
    int converted = 0;
    for (const SourceEntry &entry : window.queue().entries())
        converted += IsConverted(entry.status);

    std::printf("longest event-loop stall: adding %d files %.1f ms, converting them %.1f ms\n", listed,
                adding, converting);
    std::printf("adding_ms=%.1f converting_ms=%.1f files=%d converted=%d adding_s=%.2f "
                "converting_s=%.2f\n",
                adding, converting, listed, converted, addingS, convertingS);
    return listed == clips.size() && converted == listed ? 0 : 1;
}
