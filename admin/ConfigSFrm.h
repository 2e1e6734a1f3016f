#pragma once
// The settings hubs: TConfigSelectForm (851, the bureau's) and TConfigSelectXxForm (852, a
// school's). Each link hands its page the TCfgData it sets; the bureau's "常规设置" opens the
// general settings dialog instead of a page.
#include "admin/CfgData.h"
#include "shell/LinkSelectFrm.h"

#include <QList>

class TConfigSelectBaseForm : public TLinkSelectForm {
    Q_OBJECT
public:
    struct LinkData {
        const char* Link;
        const char* Caption; // "%s" takes the current school year; nullptr: the link's caption
        bool IsBureau;
    };
    TConfigSelectBaseForm(const teqa::SelectorDesc& ADesc, const QList<LinkData>& AData, TControlForm* AControlForm, int AIndex,
                          QWidget* ASheet);

    TCfgData CfgData;

    void PageActivated(const void* AParam, int APrevPage) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const teqa::SelectorDesc& m_desc;
    const QList<LinkData>& m_data;
};

class TConfigSelectForm : public TConfigSelectBaseForm {
    Q_OBJECT
public:
    TConfigSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class TConfigSelectXxForm : public TConfigSelectBaseForm {
    Q_OBJECT
public:
    TConfigSelectXxForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
