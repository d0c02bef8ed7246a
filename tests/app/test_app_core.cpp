// The application object, the standard error box, program paths and the
// registry layer.
#include "app/Startup.h"
#include "core/Action.h"
#include "data/ActionHooks.h"
#include "ui/App.h"
#include "core/Error.h"
#include "core/Globals.h"
#include "ui/Guard.h"
#include "ui/Fonts.h"
#include "ui/Registry.h"
#include "ui/Ui.h"
#include "login/TForm1_Denglu.h"
#include "db/Codepage.h"
#include "tools/CodepageCheck.h"
#include "tests/support/Fixture.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <stdexcept>

// Qt Test runs each private slot in the order declared; a slot ending in _data fills a table of
// rows for the slot of the same name without that suffix, which then runs once per row.
class AppCoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void standardErrorText_data();
    void standardErrorText();
    void uncaughtErrorReachesBoxAndProgramGoesOn();
    void guardedHandlerErrorEndsInOneBox_data();
    void guardedHandlerErrorEndsInOneBox();
    void guardedHandlerGetsTheSignalArguments();
    void programPaths_data();
    void programPaths();
    void registryValuesRewrittenAndMoved();
    void registryFailuresRaiseTheirTexts();
    void qtDialogsSpeakTheDesktopLanguage();
    void windowFontNamesDrawWithNotoCjk_data();
    void windowFontNamesDrawWithNotoCjk();
    void shippedFacesAddedWhereSongTiIsMissing();
    void withoutGbkNothingStarts();

private:
    // Used as XDG_CONFIG_HOME for the whole run, so the registry's hive file is created inside a
    // throwaway directory; registryFailuresRaiseTheirTexts points the variable elsewhere for a
    // while and then back here.
    QTemporaryDir m_config;
};

void AppCoreTest::initTestCase()
{
    // Stops the run before the configuration home is pointed at a directory that was never
    // created.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    // Set once for the run; every box checked below compares its title with this string.
    ui::setApplicationTitle(QStringLiteral("Quillmere"));
}

void AppCoreTest::standardErrorText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Taken together, the rows set the rule by character code. A last character at or below '.' is
    // left alone: blank is 0x20, '!' is 0x21 and '.' is 0x2E. A last character above it gets a
    // full stop appended: '/' is 0x2F, and letters and CJK characters are higher still.
    QTest::newRow("full stop added") << "找不到表文件" << "找不到表文件.";
    QTest::newRow("ends in full stop") << "done." << "done.";
    QTest::newRow("ends in ! (sorts before .)") << "错误!" << "错误!";
    QTest::newRow("ends in a blank") << "x " << "x ";
    QTest::newRow("ends in a letter") << "'abc' 不是一个有效的整形值" << "'abc' 不是一个有效的整形值.";
    QTest::newRow("ends in a slash (after .)") << "a/" << "a/.";
}

void AppCoreTest::standardErrorText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ui::standardErrorText(text), shown);
}

void AppCoreTest::uncaughtErrorReachesBoxAndProgramGoesOn()
{
    // The checks below read every box shown while this object is in scope from its shown list.
    fixture::Boxes boxes;
    QPushButton button;
    int clicks = 0;
    // The lambda throws from a slot that Qt's signal delivery calls while it handles the mouse
    // event. The test expects the application object to turn that error into a box and let the
    // event loop go on.
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        throw store::Error(QStringLiteral("Table_stud: 无法在关闭的数据集上执行该操作"));
    });
    button.show();
    // mouseClick sends real press and release events through event handling, unlike button.click()
    // in the guarded test further down.
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2); // the program went on after the first error
    QCOMPARE(boxes.shown.size(), 2);
    // The stored text differs from the thrown text only by the full stop, since the thrown text
    // ends in a CJK character.
    QCOMPARE(boxes.shown[0].text, QStringLiteral("Table_stud: 无法在关闭的数据集上执行该操作."));
    QCOMPARE(boxes.shown[0].title, QStringLiteral("Quillmere"));
    QCOMPARE(boxes.shown[0].icon, ui::Icon::Error);
    QCOMPARE(boxes.shown[0].buttons, ui::Buttons::Ok);
}

namespace {

// A window's handler: counts its calls and raises what it is told to.
class Handler : public QObject {
public:
    int calls = 0;
    // Called on every click, so it must be set before the first click; calling an empty
    // std::function throws std::bad_function_call.
    std::function<void()> raise;
    void click()
    {
        ++calls;
        raise();
    }
};

} // namespace

void AppCoreTest::guardedHandlerErrorEndsInOneBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");
    // kind picks the exception the handler throws. The refused change's text already ends in '!'
    // and is shown unchanged, while the other two gain a full stop.
    QTest::newRow("record layer's error") << 0 << "Table_stud: 无法在关闭的数据集上执行该操作.";
    QTest::newRow("refused change") << 1 << "该记录已被其他用户修改或删除,修改没有保存!";
    QTest::newRow("library error") << 2 << "vector::_M_range_check.";
}

// The click is emitted straight from the button, with no event around it:
// only the guard stands between the handler's error and the caller.
void AppCoreTest::guardedHandlerErrorEndsInOneBox()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);
    fixture::Boxes boxes;
    QList<qsizetype> boxesAtRollback;
    // Only the third hook is given. Each time it runs, it notes how many boxes exist so far, so
    // the closing check expects 0 and then 1 if every rollback comes before its own box.
    action::setHooks({{}, {}, [&] { boxesAtRollback << boxes.shown.size(); }});
    // Clears the hooks on leaving the slot, also when a comparison fails and returns early.
    auto unhook = qScopeGuard([] { action::setHooks({}); });
    Handler handler;
    // kind is captured by value, so the lambda keeps its own copy of the row's value.
    handler.raise = [kind] {
        if (kind == 0)
            throw store::Error(QStringLiteral("Table_stud: 无法在关闭的数据集上执行该操作"));
        if (kind == 1)
            throw store::Conflict(QStringLiteral("该记录已被其他用户修改或删除,修改没有保存!"));
        // Any other kind throws a standard library exception, so errors from outside the store
        // types must end in a box too.
        throw std::out_of_range("vector::_M_range_check");
    };
    QPushButton button;
    // button.click() emits clicked synchronously from this stack frame, so an error can only be
    // turned into a box inside the guarded connection.
    ui::connectGuarded(&button, &QPushButton::clicked, &handler, &Handler::click);

    button.click();
    button.click();

    QCOMPARE(handler.calls, 2); // the program went on after the first error
    QCOMPARE(boxes.shown.size(), 2);
    for (const ui::ShownBox &box : boxes.shown) {
        QCOMPARE(box.text, shown);
        QCOMPARE(box.title, QStringLiteral("Quillmere"));
        QCOMPARE(box.icon, ui::Icon::Error);
        QCOMPARE(box.buttons, ui::Buttons::Ok);
    }
    // Each action was undone before its box was shown.
    QCOMPARE(boxesAtRollback, (QList<qsizetype>{0, 1}));
}

void AppCoreTest::guardedHandlerGetsTheSignalArguments()
{
    fixture::Boxes boxes;
    QSpinBox box;
    QList<int> values;
    int bare = 0;
    // Both slot forms are covered: this lambda takes the int argument of valueChanged, and the
    // next one takes none, which Qt accepts when a slot takes fewer arguments than the signal.
    ui::connectGuarded(&box, &QSpinBox::valueChanged, &box, [&](int v) { values << v; });
    ui::connectGuarded(&box, &QSpinBox::valueChanged, &box, [&] { ++bare; });
    // setValue emits only on a real change. The box starts at 0, so setting 3 and then 5 gives
    // exactly two emissions.
    box.setValue(3);
    box.setValue(5);
    QCOMPARE(values, (QList<int>{3, 5}));
    QCOMPARE(bare, 2);
    // No box means neither lambda threw and the guard reported nothing.
    QVERIFY(boxes.shown.isEmpty());
}

void AppCoreTest::programPaths_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("engine");
    // Both folders sit beside the program file and end in a slash.
    QTest::newRow("installation") << "/opt/records/quillmere" << "/opt/records/DB_Files/" << "/opt/records/BDE_Drivers/";
    QTest::newRow("root of the file system") << "/quillmere" << "/DB_Files/" << "/BDE_Drivers/";
    // '..' and '.' are resolved first: /opt/a/../records/./quillmere reduces to
    // /opt/records/quillmere, so the folders become /opt/records/DB_Files/ and
    // /opt/records/BDE_Drivers/.
    QTest::newRow("redundant parts") << "/opt/a/../records/./quillmere" << "/opt/records/DB_Files/"
                                     << "/opt/records/BDE_Drivers/";
}

void AppCoreTest::programPaths()
{
    QFETCH(QString, program);
    QFETCH(QString, data);
    QFETCH(QString, engine);
    // Qualified with :: because, inside this slot, the plain name would find the slot
    // AppCoreTest::programPaths itself.
    const ProgramPaths p = ::programPaths(program);
    QCOMPARE(p.dataPath, data);
    QCOMPARE(p.enginePath, engine);
    // Another current directory changes nothing.
    const QString cwd = QDir::currentPath();
    // Moving to the temporary directory shows the result follows from the absolute program path
    // alone.
    QDir::setCurrent(QDir::tempPath());
    QCOMPARE(::programPaths(program).dataPath, data);
    QDir::setCurrent(cwd);
}

void AppCoreTest::registryValuesRewrittenAndMoved()
{
    const QString key = QStringLiteral("SOFTWARE\\Borland\\Database Engine");
    // Registering twice with the same path must leave one value per name, as the count of DLLPath
    // in the hive checks at the end.
    TForm1_Denglu::RegisterEngine(QStringLiteral("/opt/a/BDE_Drivers/"));
    TForm1_Denglu::RegisterEngine(QStringLiteral("/opt/a/BDE_Drivers/"));
    // CONFIGFILE01 is the engine folder plus IDAPI32.CFG, and DLLPath is the folder itself.
    QCOMPARE(TRegistry::readString(key, QStringLiteral("CONFIGFILE01")), QStringLiteral("/opt/a/BDE_Drivers/IDAPI32.CFG"));
    QCOMPARE(TRegistry::readString(key, QStringLiteral("DLLPath")), QStringLiteral("/opt/a/BDE_Drivers/"));
    // Value names ignore case, as the engine's loader reads "DLLPATH".
    QCOMPARE(TRegistry::readString(key.toLower(), QStringLiteral("DLLPATH")), QStringLiteral("/opt/a/BDE_Drivers/"));
    // A path with quotes and backslashes must be stored and read back unchanged, and must replace
    // the earlier value.
    TForm1_Denglu::RegisterEngine(QStringLiteral("/srv/moved \"x\"\\/BDE_Drivers/"));
    QCOMPARE(TRegistry::readString(key, QStringLiteral("DLLPath")), QStringLiteral("/srv/moved \"x\"\\/BDE_Drivers/"));
#ifndef Q_OS_WIN
    QFile hive(TRegistry::hiveFile());
    QVERIFY(hive.open(QIODevice::ReadOnly));
    // After three registrations the hive text holds the quoted value name once, so each
    // registration replaced the value rather than adding a second entry.
    QCOMPARE(QString::fromUtf8(hive.readAll()).count(QStringLiteral("\"DLLPath\"")), 1);
#endif
}

void AppCoreTest::registryFailuresRaiseTheirTexts()
{
#ifdef Q_OS_WIN
    // QSKIP ends the slot here, so nothing below runs on Windows.
    QSKIP("the registry file stands in for the system registry elsewhere");
#endif
    // A fresh configuration home lets the hive path be blocked without touching the hive written
    // under m_config.
    QTemporaryDir other;
    qputenv("XDG_CONFIG_HOME", other.path().toUtf8());
    // A directory where the hive file belongs: nothing can be written.
    QVERIFY(QDir().mkpath(TRegistry::hiveFile()));
    try {
        TForm1_Denglu::RegisterEngine(QStringLiteral("/opt/a/BDE_Drivers/"));
        // Reached only if RegisterEngine returned normally.
        QFAIL("the key cannot be created");
    } catch (const store::Error &e) {
        QCOMPARE(e.text(), QStringLiteral("创建主键 Borland 失败"));
    }
    TRegistry reg;
    // OpenKey reports the failure by returning false. The WriteString that follows on the key that
    // was never opened is expected to throw.
    QVERIFY(!reg.OpenKey(QStringLiteral("\\SOFTWARE"), true));
    try {
        reg.WriteString(QStringLiteral("DLLPath"), QStringLiteral("x"));
        QFAIL("the value cannot be written");
    } catch (const store::Error &e) {
        QCOMPARE(e.text(), QStringLiteral("为 'DLLPath' 设置数据时失败"));
    }
    // Points later slots back at the configuration home of the run.
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
}

// Qt's own buttons and dialogs follow the desktop's language.
void AppCoreTest::qtDialogsSpeakTheDesktopLanguage()
{
    // Restores the C locale's translations on leaving, even after a failed comparison, so later
    // slots see untranslated Qt texts.
    auto back = qScopeGuard([] { installQtTranslations(QLocale::c()); });
    // Builds a new button box on each call, so its button texts come from whatever translations
    // are installed at that moment.
    const auto texts = [] {
        QDialogButtonBox box(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
        return QStringList{box.button(QDialogButtonBox::Save)->text(), box.button(QDialogButtonBox::Cancel)->text()};
    };
    installQtTranslations(QLocale(QStringLiteral("zh_CN")));
    QCOMPARE(texts(), (QStringList{QStringLiteral("保存"), QStringLiteral("取消")}));
    // Going back to the C locale must replace the Chinese translations, not sit under them.
    installQtTranslations(QLocale::c());
    QCOMPARE(texts(), (QStringList{QStringLiteral("Save"), QStringLiteral("Cancel")}));
}

// The Song name draws with the Noto Serif CJK face, the Hei name and the
// Latin names of the windows with the Noto Sans CJK face.
void AppCoreTest::windowFontNamesDrawWithNotoCjk_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("face");
    // Both the CJK and the Latin name of the Song face resolve to the serif face; every other name
    // resolves to the sans face.
    QTest::newRow("宋体") << "宋体" << "Noto Serif CJK SC";
    QTest::newRow("SimSun") << "SimSun" << "Noto Serif CJK SC";
    QTest::newRow("黑体") << "黑体" << "Noto Sans CJK SC";
    QTest::newRow("MS Sans Serif") << "MS Sans Serif" << "Noto Sans CJK SC";
    QTest::newRow("Arial") << "Arial" << "Noto Sans CJK SC";
}

void AppCoreTest::windowFontNamesDrawWithNotoCjk()
{
    QFETCH(QString, name);
    QFETCH(QString, face);
    QFont f(name);
    f.setPixelSize(13);
    // QFontInfo reports the family actually matched after substitution, whereas QFont::family
    // would only echo the requested name.
    QCOMPARE(QFontInfo(f).family(), face);
}

// A desktop without 宋体 (here: none has it) takes the faces of the fonts
// folder beside the program; a file that is no font is passed over, and an
// empty or missing folder adds nothing.
void AppCoreTest::shippedFacesAddedWhereSongTiIsMissing()
{
    // The rest of the slot assumes the desktop lacks this family entirely.
    QVERIFY(!QFontDatabase::hasFamily(QStringLiteral("宋体")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty folder and a folder that does not exist both add no family.
    QCOMPARE(fonts::addShippedFaces(dir.path()), QStringList());
    QCOMPARE(fonts::addShippedFaces(dir.filePath(QStringLiteral("missing"))), QStringList());

    const QString face = QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc");
    QVERIFY2(QFile::exists(face), "fonts-wqy-zenhei is installed by scripts/setup");
    // The files are named so that, if the folder is read in name order, the broken file is met
    // before the real one; the real face must still be added.
    QVERIFY(QFile::copy(face, dir.filePath(QStringLiteral("b-zenhei.ttc"))));
    QFile bad(dir.filePath(QStringLiteral("a-broken.ttf")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("not a font at all");
    bad.close();

    const QStringList added = fonts::addShippedFaces(dir.path());
    // On failure the message lists the families that were added.
    QVERIFY2(added.contains(QStringLiteral("WenQuanYi Zen Hei")), qPrintable(added.join(u',')));
}

// Without the GBK converter (looked up under a name no converter answers
// to) neither the program nor a tool starts, each saying why; with it both
// start, and no conversion falls back to another code page meanwhile.
void AppCoreTest::withoutGbkNothingStarts()
{
    // An anonymous file that the tool writes its refusal to; std::fclose in the guard below
    // removes it.
    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    auto closeOut = qScopeGuard([out] { std::fclose(out); });
    // Flushes, reads up to 4096 bytes from the start, cuts the buffer to the count fread returned,
    // then rewinds, so the next write starts over at the beginning.
    auto written = [out] {
        std::fflush(out);
        std::rewind(out);
        QByteArray all(4096, '\0');
        all.truncate(qsizetype(std::fread(all.data(), 1, size_t(all.size()), out)));
        std::rewind(out);
        return QString::fromUtf8(all);
    };
    {
        fixture::Boxes boxes;
        // With the real converter, the program starts without a box, and the tool returns 0 and
        // writes nothing.
        QVERIFY(codepageReady());
        QCOMPARE(tools::refuseWithoutCodepage("quillmere-initdb", out), 0);
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(written(), QString());
        // In GBK each of the two CJK characters takes two bytes and 'a' takes one, which gives 5.
        QCOMPARE(store::cp936::byteLength(QStringLiteral("口令a")), 5);
    }

    // From here on, conversions look up a converter under a name no converter answers to.
    store::cp936::setConverterNameForTesting("no-such-code-page");
    // Restores the converter lookup when the slot ends, so later code converts normally.
    auto restore = qScopeGuard([] { store::cp936::setConverterNameForTesting({}); });
    const QString why = store::cp936::unavailableText();
    QVERIFY(why.contains(QStringLiteral("GBK")));
    fixture::Boxes boxes;
    // The refusal shows one box, with the reason in its standardErrorText form.
    QVERIFY(!codepageReady());
    QCOMPARE(boxes.texts(), QStringList{ui::standardErrorText(why)});
    QCOMPARE(boxes.shown[0].icon, ui::Icon::Error);
    QCOMPARE(boxes.shown[0].title, QStringLiteral("Quillmere"));
    // The tool refuses with 2 and writes its own name, ': ', the reason and a newline.
    QCOMPARE(tools::refuseWithoutCodepage("quillmere-initdb", out), 2);
    QCOMPARE(written(), QStringLiteral("quillmere-initdb: ") + why + u'\n');

    // encode, decode and cut must each throw store::Error with the same reason. A conversion that
    // quietly used another code page would leave error unset and fail the comparison.
    const std::function<void()> conversions[] = {
        [] { store::cp936::encode(QStringLiteral("口令")); },
        [] { store::cp936::decode(QByteArray("\xbf\xda")); },
        [] { store::cp936::cut(QStringLiteral("学生"), 2); },
    };
    for (const auto &convert : conversions) {
        QString error;
        try {
            convert();
        } catch (const store::Error &e) {
            error = e.text();
        }
        QCOMPARE(error, why);
    }
}

int main(int argc, char **argv)
{
    // Set before the application object exists, so windows render offscreen and no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // Installed once for the whole run; guardedHandlerErrorEndsInOneBox swaps in its own hooks and
    // clears them on leaving.
    store::installActionHooks();
    AppCoreTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_app_core.moc"
