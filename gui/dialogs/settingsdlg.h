#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class QMessageBox;

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The settings dialog: the output root (with its volume's free space), the naming of output files
// the two switches, the files converted at once and how the picture fills the frame. Save checks the
// folder, stores all the settings and makes today's folder.
class CSettingsDlg : public QDialog {
    Q_OBJECT
public:
    // How the invalid-folder message reaches the user; tests stand in for the message box.
    using Messenger = std::function<void(const QString &caption, const QString &text)>;

    explicit CSettingsDlg(QWidget *parent = nullptr, Messenger messenger = {});

    void OnBrowse();
    void OnSave();
    void OnCancelButton();
    void OnChangePath();

    // Among the user's writable local volumes and the home folder, the folder on the volume with
    // the most free space (the later one on a tie); empty when there is none.
    static QString SelectLargestFixedDrive();
    // Free megabytes on the volume of `path`; 0 when the path does not exist.
    static int GetFreeSpaceMB(const QString &path);

    QString pathText() const;
    void setPathText(const QString &path);
    QString freeSpaceText() const;
    QCheckBox *autoShutdownBox() const { return m_chkAutoShutdown; }
    QCheckBox *multiCoreBox() const { return m_chkMultiCore; }
    QComboBox *filesAtOnceBox() const { return m_cboFilesAtOnce; }
    QComboBox *pictureFitBox() const { return m_cboPictureFit; }
    QRadioButton *sourceNameRadio() const { return m_radSourceName; }
    QComboBox *languageBox() const { return m_cboLanguage; }
    QLabel *languageNote() const { return m_stcLanguageNote; }

private:
    void OnInitDialog();
    void OnSelchangeLanguage();

    Messenger m_messenger;
    QLineEdit *m_edtPath = nullptr;
    QLabel *m_stcFreeSpace = nullptr;
    QRadioButton *m_radCurrentTime = nullptr;
    QRadioButton *m_radSourceName = nullptr;
    QCheckBox *m_chkAutoShutdown = nullptr;
    QCheckBox *m_chkMultiCore = nullptr;
    QComboBox *m_cboFilesAtOnce = nullptr;
    QComboBox *m_cboPictureFit = nullptr;
    QComboBox *m_cboLanguage = nullptr;
    QLabel *m_stcLanguageNote = nullptr;
};

// A message of the program's own: its caption, the text and an OK button, under the program's icon
// rather than one of the generic ones.
std::unique_ptr<QMessageBox> ProgramMessageBox(QWidget *parent, const QString &caption,
                                               const QString &text);
