// A small .xlsx made the way Excel saves one, for the import tests.
#pragma once

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QtTest>

#include <zip.h>

namespace {

// A zip container of the given parts, deflated (the first one stored, as
// an OpenDocument's mimetype must be, when stored is set).
inline void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &parts, bool firstStored = false)
{
    // APPEND_STATUS_CREATE starts a new archive at path and replaces any file already there. A
    // null handle means the file could not be opened; QVERIFY then ends only this helper, so the
    // caller goes on with no file written.
    zipFile zf = zipOpen(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zf);
    bool first = true;
    for (const auto &[name, data] : parts) {
        // Method 0 is stored, with no compression. Only the first part can be stored, and only
        // when firstStored is set; neither writer below sets it, so every part of their workbooks
        // is deflated.
        const int method = first && firstStored ? 0 : Z_DEFLATED;
        first = false;
        // Each part name goes in as UTF-8 with no extra fields and no comment, and its entry must
        // be open before anything is written to it.
        QCOMPARE(zipOpenNewFileInZip(zf, name.toUtf8().constData(), nullptr, nullptr, 0, nullptr, 0, nullptr, method,
                                     Z_DEFAULT_COMPRESSION),
                 ZIP_OK);
        // Written in pieces: a part may be larger than one call takes.
        for (qsizetype at = 0; at < data.size(); at += 1 << 20)
            zipWriteInFileInZip(zf, data.constData() + at, unsigned(std::min<qsizetype>(1 << 20, data.size() - at)));
        // Each entry is closed before the next one is opened, because the archive has only one
        // entry open at a time.
        zipCloseFileInZip(zf);
    }
    // Closing writes the archive's central directory. Without it no reader finds the parts, so a
    // failed close fails the test.
    QCOMPARE(zipClose(zf, nullptr), ZIP_OK);
}

// A one-sheet workbook as LibreOffice, Excel and WPS save one: the sheet's
// rows as XML (<row>...</row>...), the custom number formats of the cell
// styles 1, 2, ... (style 0 is General), and the shared strings (<si>...).
inline void writeSheet(const QString &path, const QString &rows, const QStringList &formats = {},
                       const QString &sharedStrings = QString(), const QString &sheetName = QStringLiteral("Sheet1"))
{
    // Cell style index k refers to formats[k-1]: xf 0 is General, and format i gets number format
    // id 176 + i. For example, formats {"0.00", "yyyy-mm-dd"} write ids 176 and 177, and the cells
    // that use them carry s="1" and s="2".
    QString numFmts, xfs = QStringLiteral("<xf numFmtId=\"0\"/>");
    for (int i = 0; i < formats.size(); ++i) {
        // toHtmlEscaped turns quotes, ampersands and angle brackets in a format code into
        // entities, because the code sits inside an XML attribute.
        numFmts += QStringLiteral("<numFmt numFmtId=\"%1\" formatCode=\"%2\"/>").arg(176 + i).arg(formats[i].toHtmlEscaped());
        xfs += QStringLiteral("<xf numFmtId=\"%1\" applyNumberFormat=\"1\"/>").arg(176 + i);
    }
    // The workbook, styles, sheet and shared strings parts all use this one SpreadsheetML
    // namespace.
    const QString ns = QStringLiteral("xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"");
    // rId1 links the workbook's only sheet entry to worksheets/sheet1.xml. rows goes into
    // sheetData exactly as given, with no checks, so callers must pass complete <row> elements
    // with their cell references.
    QList<QPair<QString, QByteArray>> parts = {
        {QStringLiteral("xl/workbook.xml"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook %1 xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"%2\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
             .arg(ns, sheetName).toUtf8()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {QStringLiteral("xl/styles.xml"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet %1><numFmts>%2</numFmts><cellXfs>%3</cellXfs></styleSheet>")
             .arg(ns, numFmts, xfs).toUtf8()},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet %1><sheetData>%2</sheetData></worksheet>").arg(ns, rows).toUtf8()},
    };
    // A null sharedStrings leaves this part out. An empty but non-null one writes an sst with no
    // items, and cells of type s then have nothing to refer to.
    if (!sharedStrings.isNull())
        parts.append({QStringLiteral("xl/sharedStrings.xml"),
                      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst %1>%2</sst>").arg(ns, sharedStrings).toUtf8()});
    // firstStored keeps its default, so every part is deflated.
    writeZip(path, parts);
}

// A workbook as Excel saves it: shared strings, a number, a date stored as
// a serial number with a date style, a blank row between the students.
inline void writeXlsx(const QString &path)
{
    // The shared strings hold the header at indexes 0 to 4, then 00123, the name 张三 as two rich
    // text runs to be joined, and 男 and 女. Row 3 is absent from sheetData, which makes the blank
    // row. D2 uses style 1, the built-in date format 14; D4 uses style 2, a custom date with
    // quoted Chinese literals; E4 is a plain number with no style. The test expects both D cells
    // as 2009-01-05 and both E cells as 2009-09-01.
    const QList<QPair<QString, QByteArray>> parts = {
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"名单\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {QStringLiteral("xl/styles.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"1\"><numFmt numFmtId=\"176\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/></numFmts><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/><xf numFmtId=\"176\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>"},
        {QStringLiteral("xl/sharedStrings.xml"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>学号</t></si><si><t>姓名</t></si><si><t>性别</t></si><si><t>出生日期</t></si><si><t>入学日期</t></si><si><t>00123</t></si><si><r><t>张</t></r><r><t>三</t></r></si><si><t>男</t></si><si><t>女</t></si></sst>")
             .toUtf8()},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>3</v></c><c r=\"E1\" t=\"s\"><v>4</v></c></row>"
                        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>5</v></c><c r=\"B2\" t=\"s\"><v>6</v></c><c r=\"C2\" t=\"s\"><v>7</v></c><c r=\"D2\" s=\"1\"><v>39818</v></c><c r=\"E2\" t=\"inlineStr\"><is><t>2009-09-01</t></is></c></row>"
                        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>00124</t></is></c><c r=\"B4\" t=\"inlineStr\"><is><t>李,四</t></is></c><c r=\"C4\" t=\"s\"><v>8</v></c><c r=\"D4\" s=\"2\"><v>39818</v></c><c r=\"E4\"><v>20090901</v></c></row>"
                        "</sheetData></worksheet>")
             .toUtf8()},
    };
    writeZip(path, parts);
}

} // namespace
