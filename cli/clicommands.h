#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTextStream>

// What every command is given beside its arguments.
struct CliContext {
    QString toolDir; // the folder the tools run from
    // The whole command line as the system gave it: a file name that is not valid text keeps its
    // bytes only here.
    QList<QByteArray> nativeArguments;
};

// The headless face of the program. Each command takes the arguments after its name and writes its
// results to `out`, its complaints to `err`; the result is the process's exit status.
int RunCliTypes(const QStringList &arguments, const CliContext &context, QTextStream &out,
                QTextStream &err);
int RunCliProbe(const QStringList &arguments, const CliContext &context, QTextStream &out,
                QTextStream &err);
int RunCliConvert(const QStringList &arguments, const CliContext &context, QTextStream &out,
                  QTextStream &err);
int RunCliEstimate(const QStringList &arguments, const CliContext &context, QTextStream &out,
                   QTextStream &err);
int RunCliCommand(const QStringList &arguments, const CliContext &context, QTextStream &out,
                  QTextStream &err);

inline constexpr int kCliUsageError = 2;
