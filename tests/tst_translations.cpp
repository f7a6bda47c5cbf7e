/*
 * Checks the English translation against the source tree, then the choice of a language, then the
 * translated windows. The first two tests compare strings read from disk: the .ts file against
 * what lupdate extracts from the code, and the code's own literals against the .ts file. Both find
 * the tree through ZEPORA_SOURCE_DIR. The middle tests are tables of arguments and locales with
 * the expected answer. The last test builds the dialogs in both languages and measures the visible
 * labels and buttons; it alone installs a translation into the process, and it is declared last.
 */
#include "dialogs/settingsdlg.h"
#include "dialogs/shutdowndlg.h"
#include "language/language.h"
#include "language/uitext.h"
#include "window/convertdlg.h"
#include "window/helpdlg.h"
#include "controls/xpgroupbox.h"
#include "platform/toolfolder.h"
#include "settings/settingsstore.h"
#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDirIterator>
#include <QDomDocument>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTableView>

namespace {

// With the variable unset the path starts at /res, readTs normally finds nothing there, and the
// message count check fails.
QString tsPath() { return qEnvironmentVariable("ZEPORA_SOURCE_DIR") + "/res/translations/zepora_en.ts"; }

struct Message {
    QString source;
    QString translation;
    // True when the translation element has no type attribute. lupdate writes type "unfinished" on
    // an entry it has just added, which is how a text missing from the file shows up.
    bool finished = false;
};

// Gives an empty list when the file cannot be opened or parsed, so a caller must check the size
// before it trusts a loop over the result. A missing child element gives an empty text, not an
// error.
QList<Message> readTs(const QString &path)
{
    QFile file(path);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {};
    QList<Message> messages;
    const QDomNodeList nodes = document.elementsByTagName("message");
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement message = nodes.at(i).toElement();
        const QDomElement translation = message.firstChildElement("translation");
        messages.append({message.firstChildElement("source").text(), translation.text(),
                         translation.attribute("type").isEmpty()});
    }
    return messages;
}

// Counts ideographs, CJK punctuation and full-width forms, so an English translation that kept a
// full-width colon is caught as well as one that kept a word.
bool hasChinese(const QString &text)
{
    static const QRegularExpression chinese(
        QStringLiteral("[\\x{4e00}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff00}-\\x{ffef}]"));
    return text.contains(chinese);
}

// The string literals of a C++ file, adjacent ones joined as the compiler joins them, outside comments.
QStringList literalsOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString code = QString::fromUtf8(file.readAll());
    // Only lines that begin with // go. A comment after code on the same line stays in, and a
    // quoted text inside it is still taken for a literal.
    code.remove(
        QRegularExpression(QStringLiteral(R"re(^\s*//[^\n]*)re"), QRegularExpression::MultilineOption));
    QStringList literals;
    // Matches a whole run of literals with nothing but white space between them; piece then cuts
    // the run into its parts. For "ab" "cd" the run is the full text and the two pieces join to
    // abcd, the form in which lupdate records the source.
    static const QRegularExpression run(QStringLiteral(R"re((?:"(?:[^"\\\n]|\\.)*"\s*)+)re"));
    static const QRegularExpression piece(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    for (auto runs = run.globalMatch(code); runs.hasNext();) {
        QString joined;
        for (auto pieces = piece.globalMatch(runs.next().captured(0)); pieces.hasNext();)
            joined += pieces.next().captured(1);
        // The .ts file holds a plain quote where the code has an escaped one, so the two would not
        // compare equal without this.
        literals << joined.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    }
    return literals;
}

// Names that stay as they are in every language: a font, and Chinese named in its own words.
const QStringList kNotTexts = {QStringLiteral("宋体"), QStringLiteral("中文")};

// The fallback path is not tested for existence here; the caller skips its lupdate part when the
// program could not be run.
QString lupdateProgram()
{
    const QString inPath = QStandardPaths::findExecutable("lupdate");
    return inPath.isEmpty() ? QStringLiteral("/usr/lib/qt6/bin/lupdate") : inPath;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data fills the
// rows for the slot it is named after.
class TstTranslations : public QObject {
    Q_OBJECT
private slots:
    void everyTextHasItsEnglish();
    void everyChineseTextOfTheCodeIsMarked();
    void chooseLanguage_data();
    void chooseLanguage();
    void languageOption_data();
    void languageOption();
    void windowsShowNothingCut_data();
    void windowsShowNothingCut();
};

// The translation file holds every text the code marks, each translated, with the same %N in it.
void TstTranslations::everyTextHasItsEnglish()
{
    const QList<Message> messages = readTs(tsPath());
    // An unreadable file gives no messages, and the loop below would then pass without checking
    // anything.
    QVERIFY(messages.size() > 100);
    for (const Message &message : messages) {
        // An entry can lack the unfinished mark and still be empty, so both are checked.
        QVERIFY2(message.finished && !message.translation.isEmpty(), qPrintable(message.source));
        QVERIFY2(!hasChinese(message.translation), qPrintable(message.translation));
        static const QRegularExpression placeholder(QStringLiteral("%\\d"));
        QStringList inSource, inTranslation;
        for (auto m = placeholder.globalMatch(message.source); m.hasNext();)
            inSource << m.next().captured(0);
        for (auto m = placeholder.globalMatch(message.translation); m.hasNext();)
            inTranslation << m.next().captured(0);
        // A translation may put its placeholders in another order, so the lists are sorted before
        // they are compared: "%1 of %2" matches "%2: %1", but a %1 used twice in one and once in
        // the other does not match.
        inSource.sort();
        inTranslation.sort();
        QVERIFY2(inSource == inTranslation, qPrintable(message.source + " / " + message.translation));
    }

    // lupdate over the code finds no text the file lacks.
    QTemporaryDir dir;
    // lupdate rewrites the file it is given, so it works on a copy and the source tree stays as it
    // was.
    const QString copy = dir.filePath("zepora_en.ts");
    QVERIFY(QFile::copy(tsPath(), copy));
    // QFile::copy carries the permissions over, and from a read-only source tree the copy could
    // not be written.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    const QString root = qEnvironmentVariable("ZEPORA_SOURCE_DIR");
    QByteArray output;
    const int status = TestSupport::runProgram(lupdateProgram(),
                                               {"-silent", "-locations", "none", "-extensions", "cpp,h",
                                                root + "/core", root + "/gui", root + "/cli", "-ts", copy},
                                               &output);
    // A negative status is taken as the program not having run. The checks above have already been
    // made by then; only the comparison with the code is skipped.
    if (status < 0)
        QSKIP("lupdate is not installed (qt6-l10n-tools)");
    QCOMPARE(status, 0);
    // The first loop showed that the file had no unfinished entry, so one found in the copy was
    // added by lupdate just now.
    for (const Message &message : readTs(copy))
        QVERIFY2(message.finished, qPrintable("not in the translation file: " + message.source));
}

// A Chinese text the code shows without marking it would stay Chinese in every language.
void TstTranslations::everyChineseTextOfTheCodeIsMarked()
{
    // Being a source text in the .ts file is what counts as marked here, since lupdate collects
    // only marked texts.
    QSet<QString> sources;
    for (const Message &message : readTs(tsPath()))
        sources << message.source;
    const QString root = qEnvironmentVariable("ZEPORA_SOURCE_DIR");
    int files = 0;
    for (const char *folder : {"core", "gui", "cli"}) {
        QDirIterator it(root + "/" + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            // The whole joined literal must equal a source text; containing one is not enough. A
            // Chinese literal passes otherwise only through kNotTexts.
            for (const QString &literal : literalsOf(path))
                QVERIFY2(!hasChinese(literal) || sources.contains(literal) || kNotTexts.contains(literal),
                         qPrintable(path + ": " + literal));
        }
    }
    // Guards against a wrong root, where no file is visited and nothing could fail.
    QVERIFY(files > 50);
}

void TstTranslations::chooseLanguage_data()
{
    // The rows fix an order of precedence. A request that names a real language decides alone, so
    // "fr" gives English even on a Chinese system. A request that names none, such as "xx", is
    // dropped and the locale decides, which is why "xx" gives English on en_US but Chinese on C.
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("spoken");
    // clang-format off
    QTest::newRow("English system") << "" << "en_US" << "en";
    QTest::newRow("German system: English") << "" << "de_DE" << "en";
    QTest::newRow("Chinese system") << "" << "zh_CN" << "zh_CN";
    QTest::newRow("Taiwanese system") << "" << "zh_TW" << "zh_CN";
    QTest::newRow("C locale: Chinese, as ever") << "" << "C" << "zh_CN";
    QTest::newRow("asked for English on a Chinese system") << "en" << "zh_CN" << "en";
    QTest::newRow("asked for Chinese on an English system") << "zh_CN" << "en_US" << "zh_CN";
    QTest::newRow("asked as a locale") << "en_GB" << "zh_CN" << "en";
    QTest::newRow("asked for one there is not: English, as for the locale") << "fr" << "zh_CN" << "en";
    QTest::newRow("a locale with its country") << "fr_FR" << "C" << "en";
    QTest::newRow("upper case") << "EN" << "zh_CN" << "en";
    QTest::newRow("Chinese upper case with an encoding") << "ZH-tw.UTF-8" << "en_US" << "zh_CN";
    QTest::newRow("no language at all: the system's") << "xx" << "en_US" << "en";
    QTest::newRow("no language on a C system: Chinese") << "xx" << "C" << "zh_CN";
    // clang-format on
}

void TstTranslations::chooseLanguage()
{
    QFETCH(QString, asked);
    QFETCH(QString, locale);
    QFETCH(QString, spoken);
    QCOMPARE(ChooseLanguage(asked, QLocale(locale)), spoken);
}

void TstTranslations::languageOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("rest");
    QTest::newRow("none") << QStringList{"a.avi"} << QString() << QStringList{"a.avi"};
    QTest::newRow("two words") << QStringList{"a.avi", "--lang", "en", "b.avi"} << "en"
                               << QStringList{"a.avi", "b.avi"};
    QTest::newRow("one word") << QStringList{"--lang=zh_CN", "a.avi"} << "zh_CN" << QStringList{"a.avi"};
    // An option with nothing after it is no option: the language stays empty and the word remains
    // among the arguments.
    QTest::newRow("without its value")
        << QStringList{"a.avi", "--lang"} << QString() << QStringList{"a.avi", "--lang"};
}

void TstTranslations::languageOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, language);
    QFETCH(QStringList, rest);
    // The call changes the list it is given, so it must come before the comparison of what is
    // left: from a.avi --lang en b.avi it returns en and leaves the two files.
    QCOMPARE(TakeLanguageOption(arguments), language);
    QCOMPARE(arguments, rest);
}

void TstTranslations::windowsShowNothingCut_data()
{
    // Chinese first: the English translation, once installed, stays.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("startButton");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("type"); // the output type chosen, whose boxes and description show
    QTest::newRow("Chinese") << "zh_CN"
                             << "开始转换"
                             << "支持拖拽方式添加文件" << int(OUT_MP4);
    // The HD type's lists hold words, which the description shows.
    QTest::newRow("Chinese, hd") << "zh_CN"
                                 << "开始转换"
                                 << "支持拖拽方式添加文件" << int(OUT_HD);
    QTest::newRow("English") << "en_US"
                             << "Start"
                             << "Drop files here to add them" << int(OUT_MP4);
    QTest::newRow("English, hd") << "en_US"
                                 << "Start"
                                 << "Drop files here to add them" << int(OUT_HD);
}

// The windows as a system of that language shows them: no caption cut, none running into another,
// and in English no Chinese left.
void TstTranslations::windowsShowNothingCut()
{
    QFETCH(QString, locale);
    QFETCH(QString, startButton);
    QFETCH(QString, status);
    QFETCH(int, type);
    // With nothing asked for, the locale alone decides, as at a start without the language option.
    const QString language = ChooseLanguage({}, QLocale(locale));
    QVERIFY(InstallTranslations(language));
    const bool english = language == kEnglishLanguage;
    QTemporaryDir root;
    WriteSettings(root.path(), false, false);
    // Declared before the window, so it is destroyed after it.
    ConversionSession session({DefaultToolFolder()});
    CConvertDlg window(session);
    // The shutdown callback fails the test if it is called, instead of touching the machine.
    window.OnInitDialog(
        {[] {}, [](QString *) { return true; }, [] { QFAIL("no test may shut the computer down"); }});
    CSettingsDlg settings(nullptr, [](const QString &, const QString &) {});
    CHelpDlg help(nullptr, [](const QUrl &) { return true; });
    CShutdownDlg countdown([] { QFAIL("no test may shut the computer down"); }, {});
    countdown.OnCancelShutdown();
    // A real click, so whatever is connected to the button runs and the controls for this type are
    // in place before they are measured.
    qobject_cast<QAbstractButton *>(window.control(ProfileOf(OutputType(type)).radioId))->click();
    QCOMPARE(window.controlText(1002), startButton);
    QCOMPARE(window.controlText(1006), status);

    for (QWidget *shown : std::initializer_list<QWidget *>{&window, &settings, &help, &countdown}) {
        shown->show();
        QVERIFY(!english || !hasChinese(shown->windowTitle()));
        const QList<QWidget *> controls = shown->findChildren<QWidget *>();
        for (QWidget *control : controls) {
            // Controls that the chosen type hides are passed over; the rows with another type
            // measure those.
            if (!control->isVisible())
                continue;
            QString text;
            int room = control->width();
            if (auto *label = qobject_cast<QLabel *>(control)) {
                text = label->text();
                // A wrapped label breaks its text over lines and a scaled one fits its picture to
                // the label, so the width of one line says nothing about either.
                if (!label->wordWrap() && !label->hasScaledContents())
                    QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= room, qPrintable(text));
            } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
                text = button->text();
                // A push button's caption sits right of its icon (16 pixels and the gaps around it).
                const int needed = control->inherits("CSmartButton")
                                       ? button->fontMetrics().horizontalAdvance(text) + 3 + 16 + 3
                                       : button->sizeHint().width();
                QVERIFY2(needed <= room,
                         qPrintable(QStringLiteral("%1: %2 > %3").arg(text).arg(needed).arg(room)));
            } else if (auto *group = qobject_cast<CXPGroupBox *>(control)) {
                // The title is only checked for leftover Chinese; group boxes take no part in the
                // overlap check below.
                text = group->title();
            }
            // Widgets of other kinds arrive here with an empty text, pass, and are left at the
            // next condition.
            QVERIFY2(!english || !hasChinese(text), qPrintable(text));
            if (text.isEmpty() || qobject_cast<CXPGroupBox *>(control))
                continue;
            // No caption runs into another one beside it.
            for (QWidget *other : controls) {
                const bool captioned =
                    (qobject_cast<QLabel *>(other) || qobject_cast<QAbstractButton *>(other)) &&
                    !other->property("text").toString().isEmpty();
                // geometry() is relative to the parent, so only siblings can be compared.
                // Rectangles that merely touch do not intersect: one 50 wide at 0 and its
                // neighbour at 50 pass.
                if (other != control && captioned && other->isVisible() &&
                    other->parentWidget() == control->parentWidget())
                    QVERIFY2(!control->geometry().intersects(other->geometry()),
                             qPrintable(text + " runs into " + other->property("text").toString()));
            }
        }
    }
    // Column captions are painted from the model and are not child widgets, so the loop above
    // never sees them.
    auto *list = qobject_cast<QTableView *>(window.control(1004));
    for (int column = 0; column < list->model()->columnCount(); ++column)
        QVERIFY(!english || !hasChinese(list->model()->headerData(column, Qt::Horizontal).toString()));
}

// The dialogs are widgets and need a QApplication.
ZEPORA_TEST_MAIN_IMPL(TstTranslations, QApplication)
#include "tst_translations.moc"
