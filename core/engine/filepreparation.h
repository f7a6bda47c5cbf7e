#pragma once

#include "engine/conversionplan.h"
#include "engine/fileoutcome.h"
#include "engine/outputcheck.h"
#include "engine/sizelimit.h"
#include "profiles/outputchoice.h"

#include <QString>
#include <QTime>

struct SourceEntry;

// What making a file ready asks of the disk: whether its source is there, its output folder, and
// a name reserved for its output. The batch gives the real one; a test gives a table.
class PreparationDisk {
public:
    virtual ~PreparationDisk() = default;
    virtual bool exists(const QString &path) const;
    // Makes the folder and the folders above it when missing; false when it could not.
    virtual bool makeFolder(const QString &path) const;
    // ReserveOutputFile: the name, made at once and empty; empty, with `error`, when none could be.
    virtual QString reserveName(const QString &dir, OutputType type, const QTime &now,
                                const QString &namedAfter, QString *error) const;
};

// Where a batch's files go and what their tools are: the output folder is asked as each file
// starts (the day may have changed), the pipes and pass statistics go into the batch's private
// folder (beside the output when there is none).
struct BatchPlace {
    QString toolDir;
    QString outputDir;
    QString pipeFolder = {};
    QTime now = {};
    int processors = 0; // the processors the tools may use; 0: not known
};

// One file made ready to convert, or refused before any tool runs.
struct PreparedFile {
    FileFailure refusal; // failed(): refused; what follows holds only as far as it came
    QString reserved;    // the output's name, reserved; empty when refused before it
    PlanRequest request; // what the plan is made of; a lower try within a size limit is too
    PictureShape shape;  // the output's picture, which the size limit's rates are measured by
    ConversionPlan plan;
    OutputExpectation expected; // what the final file is held to
};

// Makes one file ready: its source must still be there and have a picture, its part (if it has one)
// must start within it, its folder is made,
// within a size limit the rates that fit it are worked out (BudgetWithin; a file that cannot fit
// at a watchable quality is refused), a name is reserved for it (named after its source when the
// choice says so) and its plan made.
PreparedFile PrepareFile(const SourceEntry &entry, const OutputChoice &choice, const BatchPlace &place,
                         const PreparationDisk &disk);
