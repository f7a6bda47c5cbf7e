#pragma once

#include "engine/clippart.h"

#include <QDialog>
#include <QTemporaryDir>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QSlider;
class QTimer;
class ToolRun;
struct SourceEntry;

// The row menu's "转换片段…": the start and the end of the part of a file to convert, typed
// (seconds, m:ss or h:mm:ss) or picked on a slider over the file's length, which shows the picture
// at the time it stands at (made by the second encoder of the tool folder). An end past the file's
// is its end; an end not after the start, or a start at or past the file's end, is refused with its
// reason. "整个文件" converts the whole file again.
class CPartDlg : public QDialog {
    Q_OBJECT
public:
    CPartDlg(const SourceEntry &entry, QString toolDir, QWidget *parent = nullptr);
    ~CPartDlg() override;

    // The part the dialog was closed with ({}: the whole file).
    const ClipPart &part() const { return m_part; }

    // The buttons' verbs, for tests.
    void OnSetStart();
    void OnSetEnd();
    void OnWholeFile();
    void accept() override;

    QLineEdit *startField() const { return m_start; }
    QLineEdit *endField() const { return m_end; }
    QSlider *slider() const { return m_slider; }
    // Why the last OK was refused; empty when it was not.
    QString problem() const;
    // The picture shown now; null before the first is made.
    QPixmap picture() const;
    // The still being made: null once it is shown (or none is made), for tests to wait on.
    const ToolRun *stillInTheMaking() const { return m_still.get(); }

signals:
    // A new picture is shown (or none could be made of the time).
    void pictureShown();

private:
    double sliderSeconds() const;
    void showSliderTime();
    void makeStill();
    void stillMade(bool made);
    std::optional<ClipPart> typedPart(QString *why) const;

    QString m_source;
    QString m_toolDir;
    double m_length; // the file's length; -1 when unknown
    ClipPart m_part;
    QLabel *m_picture;
    QSlider *m_slider;
    QLabel *m_sliderTime;
    QLineEdit *m_start;
    QLineEdit *m_end;
    QLabel *m_problem;
    QTimer *m_stillDue;
    QTemporaryDir m_stills;
    std::unique_ptr<ToolRun> m_still;
    bool m_stillAgain = false; // the slider moved while a still was being made
};

// A row whose length is known, with a picture, that does not convert now, takes a part.
bool CanTakePart(const SourceEntry &entry);

// Where a row's part lies in its file: "0:02–0:05" (its end, or the file's).
QString PartRangeText(const SourceEntry &entry);
// The duration column's text of a row with a part, which the designed column holds: "片段 0:03",
// the part's length to the second.
QString PartLengthText(const SourceEntry &entry);
