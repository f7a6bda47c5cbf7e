/*
 * Entry point of the command-line program: settles the language, looks up the first argument in a
 * table of commands, prepares the tool folder and hands the remaining arguments to the command's
 * function, whose result becomes the exit code. An unknown or absent command gets a usage text
 * built from the same table, and no tools are written for it.
 */
#include "clicommands.h"

#include "deploy/tooldeploy.h"
#include "language/language.h"
#include "platform/affinity.h"
#include "settings/settingsstore.h"
#include "platform/toolfolder.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

struct CliCommand {
    const char *name;
    int (*run)(const QStringList &, const CliContext &, QTextStream &, QTextStream &);
    const char *summary;
    // True for a command that main must stop when the tool folder is refused; the others still run
    // then.
    bool runsTools;
};

const CliCommand kCommands[] = {
    {"types", RunCliTypes, "list the output types with their frame sizes, bitrates and frame rates", false},
    {"probe", RunCliProbe, "examine files as adding them to the list does", true},
    {"command", RunCliCommand, "print the picture feed's and the encoder's command lines for one source",
     false},
    {"convert", RunCliConvert, "convert files into the day's folder, as Start does", true},
    {"estimate", RunCliEstimate,
     "tell how large each file's output will be, and whether it fits a size limit", true},
};

int usage(QTextStream &err)
{
    err << "usage: zepora-cli COMMAND [ARGUMENTS]\n";
    for (const CliCommand &command : kCommands)
        err << "  " << command.name << "\t" << command.summary << '\n';
    return kCliUsageError;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Qt builds its default settings and data locations from these names, so they are set before
    // ReadLanguage and DefaultToolFolder are called.
    QCoreApplication::setOrganizationName(QStringLiteral("ZPX"));
    QCoreApplication::setApplicationName(QStringLiteral("Zepora"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList arguments = QCoreApplication::arguments().mid(1);
    const QString language = TakeLanguageOption(arguments);
    const QString asked = language.isEmpty() ? ReadLanguage() : language;
    if (!asked.isEmpty() && !NamesALanguage(asked))
        err << "zepora-cli: \"" << asked << "\" names no language; the system's is spoken\n";
    // Text is translated at the moment it is asked for, so the translations must be in place
    // before a command prints.
    InstallTranslations(ChooseLanguage(asked, QLocale::system()));
    if (arguments.isEmpty())
        return usage(err);
    const QString name = arguments.takeFirst();
    for (const CliCommand &command : kCommands) {
        if (name == QLatin1String(command.name)) {
            if (ReadSwitch(kMultiCoreValue))
                ApplyMultiCoreAffinity();
            // The window does the same at its start: the tools run from the user's tool folder.
            const QString toolDir = DefaultToolFolder();
            QString why;
            // DeployStoredTools makes this check too. Asking first tells a refused folder, which
            // stops the commands that run tools, from a tool that could not be written, which is
            // only reported.
            const bool folderIsOurs = CreatePrivateFolder(toolDir, &why);
            if (!folderIsOurs || !DeployStoredTools(toolDir, &why))
                err << "zepora-cli: could not write every tool into " << toolDir << ": " << why << '\n';
            err.flush();
            // Whatever stands in a folder that is not the user's own is nobody's to run.
            if (!folderIsOurs && command.runsTools)
                return 1;
            // Holds all of argv, the program's and the command's names included, so a file is
            // found in it by its text, as nativeArgument does, and not by its place in
            // `arguments`.
            CliContext context{toolDir, {}};
            for (int i = 0; i < argc; ++i)
                context.nativeArguments << QByteArray(argv[i]);
            return command.run(arguments, context, out, err);
        }
    }
    return usage(err);
}
