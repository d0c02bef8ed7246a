#include "maintenance/restore/TakeBackup.h"
#include "office/Clerk.h"

#include "backup/Folder.h"
#include "core/Globals.h"
#include "ui/Ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace restorewin {

namespace {

// A progress window counting in thousandths of the work.
backup::ProgressFn progressIn(ui::Progress &window, const QString &label)
{
    return [&window, label](qint64 done, qint64 total) {
        return window.step(label, total > 0 ? int(std::min<qint64>(1000, done * 1000 / total)) : 0);
    };
}

} // namespace

void backupNow(QWidget *owner)
{
    if (!office::currentClerk().mayChange()) {
        ui::permissionRefused();
        return;
    }
    ui::Progress window(owner, QStringLiteral("备份数据"), QStringLiteral("正在备份数据..."), 1000);
    const backup::Info info = backup::takeInto(backup::placeOf(DataPath), backup::Kind::Manual, QStringLiteral("手动备份"),
                                               progressIn(window, QStringLiteral("正在备份数据...")));
    ui::messageBox(QStringLiteral("备份完成。\n备份文件: %1").arg(QDir::toNativeSeparators(info.path)), QStringLiteral("提示"),
                   ui::Icon::Information, ui::Buttons::Ok, owner);
}

namespace {

// Qt's own thread: a std::thread of MinGW's runtime faults as it starts
// under Wine.
class Worker : public QThread {
public:
    explicit Worker(std::function<void()> work) : m_work(std::move(work)) {}

protected:
    void run() override { m_work(); }

private:
    std::function<void()> m_work;
};

struct Daily {
    std::unique_ptr<Worker> worker;
    std::atomic<bool> cancel{false};
};

Daily &daily()
{
    static Daily d;
    return d;
}

// The day's backup reads every record: it yields the processor and the
// disk to the clerk's own work.
void backgroundPriority()
{
#if defined(Q_OS_LINUX)
    const pid_t thread = pid_t(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, id_t(thread), 19);
    // The idle class of the disk's scheduler: read when nobody else reads.
    ::syscall(SYS_ioprio_set, 1 /* IOPRIO_WHO_PROCESS */, int(thread), 3 << 13 /* IOPRIO_CLASS_IDLE */);
#elif defined(Q_OS_WIN)
    ::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);
#endif
}

void reportDailyFailure(QPointer<QWidget> owner, const QString &text)
{
    ui::messageBox(QStringLiteral("今天的自动备份没有完成: %1\n可以继续工作,请告诉系统管理员。").arg(text), QStringLiteral("提示"),
                   ui::Icon::Warning, ui::Buttons::Ok, owner.data());
}

} // namespace

void dailyBackup(QWidget *owner)
{
    waitForDailyBackup();
    QPointer<QWidget> box(owner);
    backup::Place place;
    try {
        place = backup::placeOf(DataPath);
        // What a backup cut off by an earlier end or kill left behind.
        backup::removeLeftovers(place.folder);
        if (!backup::dailyDue(place.folder, QDate::currentDate()))
            return;
    } catch (const store::Error &e) {
        reportDailyFailure(box, e.text());
        return;
    }
    daily().cancel = false;
    // The backup has connections of its own and reads no settings: it runs
    // beside the user's work.
    daily().worker = std::make_unique<Worker>([place, box] {
        backgroundPriority();
        try {
            backup::takeInto(place, backup::Kind::Daily, QStringLiteral("每日自动备份"),
                             [](qint64, qint64) { return !daily().cancel.load(); });
        } catch (const backup::Cancelled &) {
        } catch (const store::Error &e) {
            const QString text = e.text();
            QMetaObject::invokeMethod(qApp, [box, text] { reportDailyFailure(box, text); }, Qt::QueuedConnection);
        }
    });
    daily().worker->start();
}

void waitForDailyBackup(bool cancelled)
{
    if (!daily().worker)
        return;
    if (cancelled)
        daily().cancel = true;
    daily().worker->wait();
    daily().worker.reset();
}

} // namespace restorewin
