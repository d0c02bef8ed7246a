// The restore window and the backups taken from a window, clicked as the
// administrator clicks them.
#include "backup/Folder.h"
#include "core/Globals.h"
#include "maintenance/restore/TForm25_Restore.h"
#include "maintenance/restore/TakeBackup.h"
#include "office/Schema.h"
#include "tests/support/Fixture.h"

#include <QFileDialog>
#include <QTreeWidget>
#include <QtTest>

namespace sch = store::schema;

// Each slot runs between init and cleanup, so every test starts from a fresh data directory
// holding 3 students, with 1 manual backup holding 2 and the restore window opened over them.
class RestoreWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void restoreShowsWhatChangesAndAsksOnce();
    void answeringNoChangesNothing();
    void onlyAdministratorsRestore();
    void openingAnotherFile();
    void backupNowAndTheDailyBackup();

private:
    QStringList backupsInFolder() const;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<fixture::DataDir> m_dir;
    std::unique_ptr<TForm25_Restore> m_window;
};

void RestoreWindowTest::init()
{
    // The data directory is created inside this temporary root. The backup folder derived from
    // DataPath is therefore also cleared away when the root goes.
    m_root = std::make_unique<QTemporaryDir>();
    m_dir = std::make_unique<fixture::DataDir>(true, m_root->path());
    DataPath = m_dir->path();
    // UserRight 1 lets the restore go ahead; onlyAdministratorsRestore lowers it to 2 to see the
    // refusal.
    UserRight = 1;
    m_dir->addStudent(QStringLiteral("S1"), QStringLiteral("张三"));
    m_dir->addStudent(QStringLiteral("S2"), QStringLiteral("李四"));
    m_dir->addScore(1, QStringLiteral("S1"), QStringLiteral("数学"), 90);
    // The backup is taken with two students and one score. S3 is added only afterwards, so a
    // restore of this backup goes from 3 students back to 2.
    backup::takeInto(backup::placeOf(DataPath), backup::Kind::Manual, QStringLiteral("手动备份"));
    m_dir->addStudent(QStringLiteral("S3"), QStringLiteral("王五"));
    // The window is built after the backup exists, so its list starts with exactly that one row.
    m_window = std::make_unique<TForm25_Restore>();
    QVERIFY(fixture::showActive(m_window.get()));
}

void RestoreWindowTest::cleanup()
{
    // Teardown runs in reverse order of creation: the window before the data it shows, and the
    // data directory before the temporary root that contains it.
    m_window.reset();
    m_dir.reset();
    m_root.reset();
}

// Returns bare file names, so the folder's contents can be compared before and after without
// depending on the temporary path.
QStringList RestoreWindowTest::backupsInFolder() const
{
    QStringList out;
    for (const backup::Entry &e : backup::entries(backup::folderFor(DataPath)))
        out << QFileInfo(e.path).fileName();
    return out;
}

void RestoreWindowTest::restoreShowsWhatChangesAndAsksOnce()
{
    // Column 3 reads 2 here and 3 for the pre-restore backup below, matching the student counts of
    // the two states that were saved.
    QCOMPARE(m_window->List_Backups->topLevelItemCount(), 1);
    QCOMPARE(m_window->List_Backups->topLevelItem(0)->text(3), QStringLiteral("2"));
    // Every message box is answered Yes. The confirmation is therefore accepted and the result
    // message is counted as a second box.
    fixture::Boxes boxes(ui::IdYes);
    QVERIFY(fixture::click(m_window.get(), QStringLiteral("Button_Restore")));
    QCOMPARE(boxes.shown.size(), 2);
    QCOMPARE(boxes.shown[0].buttons, ui::Buttons::YesNo);
    // The confirmation lists each table as live count → backup count: 3 students become 2, while
    // the single score is unchanged.
    QVERIFY2(boxes.shown[0].text.contains(QStringLiteral("学生信息表: 3 条 → 2 条")), qPrintable(boxes.shown[0].text));
    QVERIFY2(boxes.shown[0].text.contains(QStringLiteral("学生成绩表: 1 条 → 1 条")), qPrintable(boxes.shown[0].text));
    QVERIFY2(boxes.shown[1].text.startsWith(QStringLiteral("数据已恢复")), qPrintable(boxes.shown[1].text));
    QCOMPARE(m_dir->count(sch::StudentFile), 2);
    // The records from before the restore are kept and offered.
    QCOMPARE(m_window->List_Backups->topLevelItemCount(), 2);
    // The newest row comes first: the automatic pre-restore backup holding the 3 students that
    // were just replaced.
    QCOMPARE(m_window->List_Backups->topLevelItem(0)->text(3), QStringLiteral("3"));
    QCOMPARE(m_window->List_Backups->topLevelItem(0)->text(5), QStringLiteral("恢复前自动备份"));
}

void RestoreWindowTest::answeringNoChangesNothing()
{
    // The folder listing is taken before the click, to prove that a No answer also skips the
    // pre-restore backup.
    const QStringList before = backupsInFolder();
    fixture::Boxes boxes(ui::IdNo);
    QVERIFY(fixture::click(m_window.get(), QStringLiteral("Button_Restore")));
    // Only the confirmation appears. Nothing after it is shown, written or backed up.
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(m_dir->count(sch::StudentFile), 3);
    QCOMPARE(backupsInFolder(), before);
}

void RestoreWindowTest::onlyAdministratorsRestore()
{
    // The right is lowered after the window is open, so the check must happen at click time.
    UserRight = 2;
    fixture::Boxes boxes(ui::IdYes);
    QVERIFY(fixture::click(m_window.get(), QStringLiteral("Button_Restore")));
    // Boxes answers Yes, so a confirmation shown here would have been counted. The single
    // permission text proves none was asked.
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("您没有足够的操作权限,请与系统管理员联系!")});
    QCOMPARE(m_dir->count(sch::StudentFile), 3);
}

void RestoreWindowTest::openingAnotherFile()
{
    // A CSV holding only a header stands for a file that is not a backup of this system.
    const QString text = m_root->filePath(QStringLiteral("students.csv"));
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("学号,姓名\n");
    f.close();
    const QString elsewhere = m_root->filePath(QStringLiteral("usb/office.sqlite"));
    // A genuine backup is taken to a path outside the backup folder. It holds S1, S2 and S3.
    backup::take(backup::placeOf(DataPath), elsewhere, QStringLiteral("带走的备份"));

    QString chosen = text;
    // The file dialog picks whatever `chosen` holds at the time of the click, since it is captured
    // by reference. Any other dialog is rejected.
    fixture::Dialogs dialogs([&](QDialog *d) {
        auto *fd = qobject_cast<QFileDialog *>(d);
        if (!fd)
            return int(QDialog::Rejected);
        fd->selectFile(chosen);
        return int(QDialog::Accepted);
    });
    {
        fixture::Boxes boxes;
        QVERIFY(fixture::click(m_window.get(), QStringLiteral("Button_Open")));
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY2(boxes.shown[0].text.contains(QStringLiteral("不是本系统的备份文件")), qPrintable(boxes.shown[0].text));
        // The refused file is not added; the list keeps its one row.
        QCOMPARE(m_window->List_Backups->topLevelItemCount(), 1);
    }
    chosen = elsewhere;
    fixture::Boxes boxes(ui::IdYes);
    QVERIFY(fixture::click(m_window.get(), QStringLiteral("Button_Open")));
    QCOMPARE(m_window->List_Backups->topLevelItemCount(), 2);
    // The opened backup becomes the current row, so the following Restore acts on it rather than
    // on the first row.
    QCOMPARE(m_window->List_Backups->currentItem()->text(5), QStringLiteral("带走的备份"));
    m_dir->addStudent(QStringLiteral("S4"), QStringLiteral("赵六"));
    QVERIFY(fixture::click(m_window.get(), QStringLiteral("Button_Restore")));
    // S4 was added after opening, so the confirmation counts 4 live students against the backup's
    // 3.
    QVERIFY2(boxes.texts().join(u'\n').contains(QStringLiteral("学生信息表: 4 条 → 3 条")), qPrintable(boxes.texts().join(u'\n')));
    QCOMPARE(m_dir->count(sch::StudentFile), 3);
}

void RestoreWindowTest::backupNowAndTheDailyBackup()
{
    const QString folder = backup::folderFor(DataPath);
    // The folder is emptied first, so the counts below come only from this test's backups.
    QDir(folder).removeRecursively();
    {
        fixture::Boxes boxes;
        restorewin::dailyBackup(m_window.get());
        // A second call on the same day adds no second Daily entry, as the single entry below
        // shows.
        restorewin::dailyBackup(m_window.get()); // the second start of the day
        restorewin::waitForDailyBackup();
        // The events are processed so that any message queued by the background backup is
        // delivered before the box count is checked.
        QCoreApplication::processEvents();
        QCOMPARE(boxes.shown.size(), 0);
        QCOMPARE(backup::entries(folder).size(), size_t(1));
        QCOMPARE(backup::entries(folder).front().kind, backup::Kind::Daily);
        restorewin::backupNow(m_window.get());
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY2(boxes.shown[0].text.startsWith(QStringLiteral("备份完成")), qPrintable(boxes.shown[0].text));
        // The clerk's backup stands beside the morning's automatic one.
        QCOMPARE(backup::entries(folder).size(), size_t(2));
        // Entries are listed newest first: the manual backup taken just now, then the morning's
        // Daily one.
        QCOMPARE(backup::entries(folder).front().kind, backup::Kind::Manual);
        QCOMPARE(backup::entries(folder).back().kind, backup::Kind::Daily);
    }
    // A folder that cannot be written: said once, and the work goes on.
    QDir(folder).removeRecursively();
    // A plain file is created where the backup folder should be, so the folder cannot be created.
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fixture::Boxes boxes;
    restorewin::dailyBackup(m_window.get());
    restorewin::waitForDailyBackup();
    // QTRY_COMPARE polls the event loop, because the warning comes from the background backup
    // rather than from the call itself.
    QTRY_COMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].icon, ui::Icon::Warning);
    QVERIFY2(boxes.shown[0].text.startsWith(QStringLiteral("今天的自动备份没有完成")), qPrintable(boxes.shown[0].text));
}

QM_APP_TEST_MAIN(RestoreWindowTest)
#include "test_restore_window.moc"
