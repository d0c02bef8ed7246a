/*
 * Undoes the clerk's last change for a window. It reads the change log, finds the newest entry
 * from this login on this machine for the given tables, and asks office::undoRefusal whether that
 * entry may be undone. It then has the clerk confirm the step by its operation and time before
 * office::undo runs. Every refusal and every "No" returns false and leaves the records unchanged.
 */
#include "records/common/UndoLast.h"
#include "office/Clerk.h"

#include "core/Globals.h"
#include "db/ChangeLog.h"
#include "office/Changes.h"
#include "ui/Ui.h"

#include <QSysInfo>

namespace records {

bool undoLastAction(const QStringList &tables, QWidget *parent)
{
    if (!office::currentClerk().mayChange()) {
        ui::permissionRefused();
        return false;
    }
    const QString title = QStringLiteral("系统提示");
    const std::vector<store::LogEntry> log = office::readLog();
    const qint64 id = office::lastOwnEntry(log, store::logLogin(), QSysInfo::machineHostName(), tables);
    // An id of 0 means the log holds no entry by this clerk on this machine for these tables.
    if (id == 0) {
        ui::messageBox(QStringLiteral("没有可以撤销的操作!"), title, ui::Icon::Information, ui::Buttons::Ok, parent);
        return false;
    }
    const QString why = office::undoRefusal(log, id);
    if (!why.isEmpty()) {
        ui::messageBox(why, title, ui::Icon::Information, ui::Buttons::Ok, parent);
        return false;
    }
    const auto entry = std::find_if(log.begin(), log.end(), [id](const store::LogEntry &e) { return e.id == id; });
    // For example, an entry whose time is 14:05:09 is shown as its operation text followed by
    // "(14:05:09)".
    const QString what = QStringLiteral("%1 (%2)").arg(entry->operation, entry->at.toString(QStringLiteral("HH:mm:ss")));
    if (ui::messageBox(QStringLiteral("撤销上一步: %1?\n记录将恢复为这一步之前的样子。").arg(what), QStringLiteral("撤销"),
                       ui::Icon::Question, ui::Buttons::YesNo, parent)
        != ui::IdYes)
        return false;
    // Checked again under the write lock: another clerk may have stored
    // something on top of it while the question was open.
    office::undo(office::currentClerk(), id);
    ui::messageBox(QStringLiteral("已撤销: %1").arg(what), title, ui::Icon::Information, ui::Buttons::Ok, parent);
    return true;
}

} // namespace records
