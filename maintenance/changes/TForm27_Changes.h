// The change log window "变更记录" (administrators): every stored change,
// by date, login, table, 学号 or course, each with its fields old → new;
// the undo of a chosen entry.
#pragma once

#include "db/ChangeLog.h"
#include "ui/Form.h"

#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTreeWidget;
class TSkinButton;
class TSkinForm;

class TForm27_Changes : public TForm {
    Q_OBJECT
public:
    explicit TForm27_Changes(QWidget *parent = nullptr);

    // Reads the log again and lists the entries the filter lets through.
    void Button_QueryClick();
    // Undoes the chosen entry after one question.
    void Button_UndoClick();
    void Button_CloseClick();
    // Shows the chosen entry's records.
    void showDetails();

    TSkinForm *Form_Changes;
    QDateEdit *Edit_Since;
    QLineEdit *Edit_Login, *Edit_Key;
    QComboBox *Combo_Table;
    QTreeWidget *List_Entries, *List_Details;
    TSkinButton *Button_Query, *Button_Undo, *Button_Close;

protected:
    void FormShow() override;

private:
    bool passes(const store::LogEntry &e) const;
    std::vector<store::LogEntry> m_log;
};
