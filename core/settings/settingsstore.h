#pragma once

#include "profiles/picturefit.h"

#include <QString>

#include <memory>

class QSettings;

// The three settings, under the organisation "ZPX": the registry key Software\ZPX on Windows,
// an INI file in the user's config folder elsewhere. Every reader reads afresh.
inline constexpr char kPathValue[] = "Path";
inline constexpr char kMultiCoreValue[] = "MultiCore";
inline constexpr char kAutoShutdownValue[] = "AutoShutdown";
// Beside the three: how output files are named (OutputNaming); missing is the time of day.
inline constexpr char kNamingValue[] = "Naming";
// And whether the window opens in expert mode (1), where the boxes take typed values.
inline constexpr char kExpertModeValue[] = "ExpertMode";
// And how many files a batch converts side by side; missing is 1, one after another.
inline constexpr char kFilesAtOnceValue[] = "FilesAtOnce";
// And how the picture fills the frame: "bars" or "stretch" (PictureFitName); missing is bars.
inline constexpr char kPictureFitValue[] = "PictureFit";

// The settings file in the user's config folder.
QString SettingsFilePath();
// The settings, read afresh. A settings file that is not a regular file (a pipe, a folder) is taken
// as missing, with a warning on the error stream: the program never waits on it.
std::unique_ptr<QSettings> OpenSettings();

// The stored output root when it names an existing folder; empty otherwise.
QString ReadUsableRoot();

// A switch is on only when its stored value is the number 1.
bool ReadSwitch(const char *name);
void WriteSwitch(const char *name, bool on);

void WriteSettings(const QString &root, bool multiCore, bool autoShutdown);

// Output files are named after their sources only when "Naming" is the number 1.
bool ReadNamingBySource();
void WriteNamingBySource(bool bySource);

// The files a batch converts side by side: from 1 to the processor count. A missing value, or one
// that is no number, is 1; a number out of range is brought into it.
int MaxFilesAtOnce();
int ReadFilesAtOnce();
void WriteFilesAtOnce(int files);

// The stored fit; bars when it is missing or names no fit.
PictureFit ReadPictureFit();
void WritePictureFit(PictureFit fit);
