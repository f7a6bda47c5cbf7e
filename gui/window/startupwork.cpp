/*
 * Runs the start-up steps in order, settings callback first, and gathers their outcomes in one
 * report.
 */
#include "window/startupwork.h"

#include "platform/affinity.h"
#include "settings/outputlocations.h"
#include "settings/settingsstore.h"

StartUpReport DoStartUpWork(const std::function<void()> &settings,
                            const std::function<bool(QString *why)> &deployTools)
{
    StartUpReport report;
    if (ReadUsableRoot().isEmpty() && settings)
        settings();
    if (ReadSwitch(kMultiCoreValue))
        ApplyMultiCoreAffinity();
    report.outputDirMade = PrepareOutputDir();
    report.outputDir = GetOutputDir();
    // Without this callback toolsWritten keeps its default, true, so no failure is reported.
    if (deployTools)
        report.toolsWritten = deployTools(&report.toolsNotWritten);
    return report;
}
