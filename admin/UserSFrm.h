#pragma once
// The hubs of the users-and-rights functions: TUserSelectForm (821, a school's) and
// TUserSelectJyjForm (822, the bureau's). Each link hands its page the TUserData it sets.
#include "admin/UserData.h"
#include "shell/LinkSelectFrm.h"

#include <QList>

class TUserSelectBaseForm : public TLinkSelectForm {
    Q_OBJECT
public:
    // What a link sets in the record; Caption nullptr leaves the caption as it was.
    struct LinkData {
        const char* Link;
        const char* Caption = nullptr;
        int IsStudent = -1; // -1: left alone
        int IsSchool = -1;
        bool SetsAppId = false;
    };
    TUserSelectBaseForm(const teqa::SelectorDesc& ADesc, const QList<LinkData>& AData, TControlForm* AControlForm, int AIndex,
                        QWidget* ASheet);

    TUserData UserData;

    void PageActivated(const void* AParam, int APrevPage) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QList<LinkData>& m_data;
};

class TUserSelectForm : public TUserSelectBaseForm {
    Q_OBJECT
public:
    TUserSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class TUserSelectJyjForm : public TUserSelectBaseForm {
    Q_OBJECT
public:
    TUserSelectJyjForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
