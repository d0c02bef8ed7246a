/*
 * Builds the clerk for the logged-in account, with its stored right or admitted to change records,
 * and refuses clerks who may not change records.
 */
#include "office/Clerk.h"

#include "core/Globals.h"
#include "db/ChangeLog.h"

namespace office {

Clerk currentClerk() { return Clerk{store::logLogin(), UserRight}; }

Clerk admittedClerk() { return Clerk{store::logLogin(), 1}; }

QString notPermittedText() { return QStringLiteral("您没有足够的操作权限,请与系统管理员联系!"); }

void requireMayChange(const Clerk &clerk)
{
    if (!clerk.mayChange())
        throw NotPermitted();
}

} // namespace office
