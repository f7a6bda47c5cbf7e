#pragma once

#include <QDialog>

class QPlainTextEdit;
struct SourceEntry;

// The row menu's "详细信息": why a file failed, or the warning of a file converted with one, in full
// and read-only (the source, the short reason, then every tool the file ran with its command line
// and last lines), with a button that copies it.
class CDetailsDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDetailsDlg(const SourceEntry &entry, QWidget *parent = nullptr);

    QString text() const;
    void OnCopy();

private:
    QPlainTextEdit *m_text;
};

// The text the details view shows for a file.
QString FileDetailsText(const SourceEntry &entry);
// A failed file and a file converted with a warning have details to show.
bool HasDetails(const SourceEntry &entry);
