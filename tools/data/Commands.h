// quillmere-data's commands. Each command is a function in a file of its
// own, listed once in the table of Commands.cpp; main.cpp parses the
// options common to all of them and picks the command by its name.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <vector>

namespace office {
struct Clerk;
}

namespace datatool {

// The exit codes every command keeps, so that an office's scheduled task can
// tell the outcomes apart.
enum Exit : int {
    Done = 0,    // everything asked for was done
    Refused = 1, // something was refused; nothing was changed
    Usage = 2,   // a wrong command line, or a file that cannot be read or written
    Busy = 3,    // another program kept the records' write lock past the busy timeout; nothing was changed
    Conflict = 4, // a record was changed by another program in the middle of the work; nothing was changed
};

// Who a command changes the records as: the system account that runs it,
// under its own name in the change log. On files whoever may write them may
// change them; on a server the rights its login was given decide.
office::Clerk scriptClerk();

// What a command works on and where it reports.
struct Context {
    QString dataDir; // the data directory (its engine settings may name a server)
    QString server;  // --server: a libpq connection string; empty: the settings decide
    QTextStream &out;
    QTextStream &err;
};

struct Command {
    QString name;
    QString usage; // its line of the usage text, in Chinese
    int (*run)(Context &context, const QStringList &args);
};

const std::vector<Command> &commands();

// The usage text of every command, for a command line that cannot be run.
QString usageText();
// --help: the usage, the options and the exit codes.
QString helpText();

} // namespace datatool
