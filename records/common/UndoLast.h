// "撤销上一步" of the student and score windows: the clerk's own last action
// on the window's tables, undone when nothing has been stored on top of it.
#pragma once

#include <QStringList>

class QWidget;

namespace records {

// Asks, undoes and says so; a refusal is told and changes nothing. tables:
// the tables of the window, as the log names them. True when something was
// undone (the window shows its records afresh).
bool undoLastAction(const QStringList &tables, QWidget *parent);

} // namespace records
