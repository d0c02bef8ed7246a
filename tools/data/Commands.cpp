/*
 * Holds the one table of quillmere-data's commands, which main.cpp searches by name, and builds
 * the command-line texts from it. Each entry pairs a command name with its line of usage and the
 * function that runs it. usageText walks the table in order, so a command added there shows in the
 * usage without more work. helpText adds the table names, the import options and the exit codes,
 * whose numbers are those of the Exit enum in Commands.h.
 */
#include "tools/data/Commands.h"
#include "tools/data/Exchange.h"

#include "tools/data/BackupCommands.h"

#include "db/ChangeLog.h"
#include "office/Clerk.h"

namespace datatool {

// Built anew on each call from store::logLogin(), so it carries whatever log login is set when a
// command asks for it.
office::Clerk scriptClerk() { return office::Clerk{store::logLogin(), 1}; }

// A function-local static, built once on first call and shared by main's lookup and usageText; the
// order of the entries is the order of the usage lines.
const std::vector<Command> &commands()
{
    // One line per command; each group of commands keeps its lines together.
    static const std::vector<Command> table = {
        {QStringLiteral("export"), QStringLiteral("export 表名 文件.xlsx|文件.csv [--encoding gb18030]"), exportCommand},
        {QStringLiteral("import"), QStringLiteral("import 表名 文件 [--update] [--dry-run] [--encoding 编码] [--sheet 工作表]"), importCommand},
        {QStringLiteral("backup"), QStringLiteral("backup [备份文件]      备份全部数据(默认: 备份文件夹中按日期命名的文件)"), backupCommand},
        {QStringLiteral("restore"), QStringLiteral("restore 备份文件       用备份替换全部数据(先自动备份现有数据)"), restoreCommand},
        {QStringLiteral("backups"), QStringLiteral("backups                列出备份文件夹中的备份"), backupsCommand},
        {QStringLiteral("log"), QStringLiteral("log [--since 日期]      列出变更记录(日期如 2026-09-01)"), logCommand},
    };
    return table;
}

QString usageText()
{
    QString text = QStringLiteral("用法: quillmere-data [--data 数据目录 | --server 连接串] 命令 参数...\n");
    // Each command's line repeats the options common to all commands before its own usage, so
    // every line can be copied as it stands.
    for (const Command &c : commands())
        text += QStringLiteral("  quillmere-data [--data 数据目录 | --server 连接串] ") + c.usage + u'\n';
    text += QStringLiteral("不指定 --data 或 --server 时,使用本程序旁边的数据与数据库引擎设置。\n");
    return text;
}

QString helpText()
{
    // The exit codes listed here must stay in step with the values of Exit in Commands.h, since
    // scripts compare against the numbers.
    return usageText() +
           QStringLiteral("\n"
                          "表名: 学生信息表, 学生成绩表, 班级信息, 课程信息, 课程教学计划表\n"
                          "导入的文件: .xlsx, .xls, .ods, 或 .csv/.txt (逗号、分号或制表符分隔)\n"
                          "  --update             更新表中已有的记录 (不指定时拒绝它们)\n"
                          "  --dry-run            只检查, 不写入\n"
                          "  --encoding 编码      文本文件的编码: utf-8, gb18030, utf-16le, utf-16be (默认自动识别)\n"
                          "  --sheet 工作表       要导入的工作表 (默认第一个)\n"
                          "\n"
                          "退出码:\n"
                          "  0  完成\n"
                          "  1  有被拒绝的行 (或备份、恢复被拒绝): 没有写入任何记录\n"
                          "  2  命令行不对, 或文件不能读取或写入\n"
                          "  3  其他程序占用数据超过等待时间: 没有写入任何记录, 请稍后再试\n"
                          "  4  要导入的记录在导入中被其他用户修改: 没有写入任何记录, 请重新导入\n");
}

} // namespace datatool
