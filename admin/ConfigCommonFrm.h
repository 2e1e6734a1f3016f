#pragma once
// TConfigCommonForm ("系统常规设置"): the county's general switches on five pages, each control
// one key of the server's settings. A page is read when first shown and not again while it has
// changes; saving writes only the changed pages, in page order, each in one call of the settings
// routine (one "pub_save_sys_Config" a key). A key the server answers empty takes its default.
#include "core/forms/DialogFrm.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class QCheckBox;
class QLineEdit;
class QTabWidget;

// One key of the dialog: where its control stands and what it holds while not set.
struct TConfigKey {
    int Page;             // 0 常规 ... 4 普高综合素质评价
    const char* Group;    // the group box it stands in
    const char* Control;  // the control's name ("ckbBYZS", "cedtLocalIP1")
    const char* Caption;
    const char* Key;
    const char* Default;  // "是"/"否"; an edit's: ""
    bool Edit = false;    // an address edit, else a check box
    bool Hidden = false;  // loaded and saved, never shown
};
// The dialog's keys in page and table order.
const QList<TConfigKey>& ConfigKeys();
// The keys of one page in table order.
QStringList ConfigPageKeys(int APage);

class TConfigCommonForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TConfigCommonForm(QWidget* parent = nullptr);

    static constexpr int kPages = 5;
    QTabWidget* pgcMain = nullptr;
    QLineEdit* cedtOutIP = nullptr;
    QLineEdit* cedtHKIP = nullptr;
    QAction* actSave = nullptr;
    std::array<bool, kPages> PageDirty{};

    QCheckBox* CheckBox(const char* AName) const;
    QLineEdit* LineEdit(const char* AName) const;

    // Reads the shown page unless it has changes.
    void LoadPage();
    // Writes the changed pages in order; a failure keeps the flags of the pages not yet written.
    void actSaveExecute();
    void ShowTownships();
    void ShowCommunities();

    // Asks before a close drops unsaved pages.
    void done(int result) override;

private:
    // A page has changes while one of its values differs from what was loaded or last saved.
    void RecheckPage(int APage);
    QString ValueOf(const TConfigKey& AKey) const;
    void UpdateSave();
    bool m_loading = false;
    QHash<QString, QString> m_stored; // control name -> its value as loaded or saved
};

// Shows the dialog modally; returns its modal result.
int ShowConfigCommonForm();
