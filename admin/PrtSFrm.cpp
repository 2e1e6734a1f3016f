/*
 * Feeds a page of print links from a table in which an entry holds a step built by Prints, with
 * the dialog, print kind, filters and navigation id already fixed. When a link is followed, its
 * step hands these and the link's caption to PrintDocument, which adds the school and calls the
 * matching print function. A new document of an existing dialog therefore needs only a table row;
 * a new dialog also needs a Dialog value and a case in the switch.
 */
#include "admin/PrtSFrm.h"

#include "admin/PrtXsmcFrm.h"
#include "core/StdGlbal.h"
#include "exchange/PrintBymcConfigFrm.h"
#include "exchange/PrintByzsConfigFrm.h"
#include "exchange/PrintCjdConfigFrm.h"
#include "exchange/PrintData.h"
#include "exchange/PrintTjConfigFrm.h"
#include "exchange/PrintXxkConfigFrm.h"
#include "exchange/PrtYdFrm.h"
#include "shell/LinkSelectFrm.h"

namespace {

// Names the print function to call, not the document: the four certificate links share Byzs and
// kind 8 and differ only in their stage and vocational filters.
enum class Dialog { Xxk, Tj, Cjd, Bymc, Byzs, Xsmc, Yd };

// A link's document: its dialog, print kind, stage and vocational filters and navigation id.
struct PrintLink {
    Dialog Opens;
    int Kind;
    // Stage and Vocational are bare pointers that the link's step keeps for as long as it lives,
    // so they must point to string literals or other static text.
    const char* Stage;
    const char* Vocational;
    int NavId;
};

// Opens the link's document's print choice.
void PrintDocument(const PrintLink& p, const QString& title)
{
    // Read when the link is followed; the table is a global built at program start, too early to
    // hold the signed-in user's school.
    const QString school = SchoolInfo.XXDM;
    const QString stage = QString::fromUtf8(p.Stage);
    const QString vocational = QString::fromUtf8(p.Vocational);
    switch (p.Opens) {
    case Dialog::Xxk:
        ShowPrintXxkConfig(p.Kind, title, school, stage, vocational, p.NavId, QString(), QString(), QString(), QString(), QString());
        break;
    case Dialog::Tj:
        ShowPrintTjConfig(p.Kind, title, school, stage, vocational, p.NavId, QString(), QString(), QString(), QString(), QString());
        break;
    case Dialog::Cjd:
        ShowPrintCjdConfig(p.Kind, title, school, stage, vocational, p.NavId, QString(), QString(), QString(), QString(), QString());
        break;
    case Dialog::Bymc:
        ShowPrintBymcConfig(p.Kind, title, school, stage, vocational, p.NavId, QString(), QString());
        break;
    case Dialog::Byzs:
        ShowPrintByzsConfig(p.Kind, title, school, stage, vocational, p.NavId, QString(), QString(), QString(), QString(), QString());
        break;
    case Dialog::Xsmc:
        ShowPrintXsmcConfig(p.Kind, title, school, stage, vocational, p.NavId, QString());
        break;
    case Dialog::Yd:
        // This link's own kind and filters are not used: the user picks the kind first, 0 is a
        // valid choice, and a negative result prints nothing.
        if (const int kind = SelectYdPrintKind(); kind >= 0)
            PrintYdDocument(nullptr, kind, QStringLiteral("%"), school, QString(), QStringLiteral("%"), SysInfo.XN, SysInfo.XQ,
                            QStringLiteral("否"), QStringLiteral("是"), QString());
        break;
    }
}

// The link prints its document under its caption.
teqa::BeforeOpenStep Prints(Dialog AOpens, int AKind, const char* AStage, const char* AVocational, int ANavId)
{
    // Captured by value, because the step outlives this call. The title is taken from the link
    // itself, so the dialog's title follows a change of caption.
    const PrintLink p{AOpens, AKind, AStage, AVocational, ANavId};
    return [p](teqa::SelectorDatum&, const teqa::SelectorLink& l) {
        PrintDocument(p, QString::fromUtf8(l.Caption));
        return false;
    };
}

// Heads the last three links, which repeat the dialogs, kinds and captions of ordinary links and
// differ in their filters: "3" and "是" in place of "%" and "否".
const char* const kVocational = "职高相关表册";
const int kNone = teqa::kNoPage;

} // namespace

// For example, "lblGZBYZS" ends in ShowPrintByzsConfig with kind 8, stage "3", vocational "否" and
// navigation id 35.
const teqa::SelectorDesc kPrintCentreSelector = {
    .Title = "打印中心",
    .Links = {{"lblXXK", "学生信息卡", "打印学生信息卡。", kNone, "", Prints(Dialog::Xxk, 0, "%", "%", 20)},
              {"lblJBXX", "学生基本信息", "打印学生基本信息表。", kNone, "", Prints(Dialog::Xxk, 1, "%", "%", 20)},
              {"lblXJK", "学籍卡", "打印学生学籍卡。", kNone, "", Prints(Dialog::Tj, 2, "%", "否", 20)},
              {"lblTJB", "健康检查表", "打印学生健康检查表。", kNone, "", Prints(Dialog::Tj, 3, "%", "%", 22)},
              {"lblCJD", "综合素质与成绩报告单", "打印学生综合素质与成绩报告单。", kNone, "", Prints(Dialog::Cjd, 4, "%", "否", 20)},
              {"lblTZJK", "学生体质健康标准登记卡", "打印学生体质健康标准登记卡。", kNone, "", Prints(Dialog::Tj, 5, "%", "%", 23)},
              {"lblBYMC", "毕业名册", "打印毕业生名册。", kNone, "", Prints(Dialog::Bymc, 6, "%", "否", 35)},
              {"lblxsmc", "新生名册", "按年级打印新生名册，也可以打印以前学期的名册。", kNone, "", Prints(Dialog::Xsmc, 20, "%", "%", 20)},
              {"lblYJK", "义务教育卡", "打印义务教育卡。", kNone, "", Prints(Dialog::Xxk, 7, "%", "%", 20)},
              {"lblXXBYZS", "小学毕业证书", "打印小学毕业证书。", kNone, "", Prints(Dialog::Byzs, 8, "1", "%", 35)},
              {"lblYWJYZS", "义务教育证书", "打印义务教育证书。", kNone, "", Prints(Dialog::Byzs, 8, "2", "%", 35)},
              {"lblGZBYZS", "普通高中毕业证书", "打印普通高中毕业证书。", kNone, "", Prints(Dialog::Byzs, 8, "3", "否", 35)},
              {"lblZGBYZS", "职高(中专)毕业证书", "打印职高(中专)毕业证书。", kNone, "", Prints(Dialog::Byzs, 8, "3", "是", 35)},
              {"lblHKZKZ", "会考准考证", "打印会考准考证。", kNone, "", Prints(Dialog::Xxk, 22, "3", "否", 20)},
              {"lblXJBD", "学籍变更相关证书空表", "在Word中打印各类学籍变更表格空表。", kNone, "", Prints(Dialog::Yd, 0, "", "", 0)},
              {"lblZGXJK", "学籍卡", "打印职高学生学籍卡。", kNone, kVocational, Prints(Dialog::Tj, 2, "3", "是", 20)},
              {"lblZGCJD", "综合素质与成绩报告单", "打印职高学生综合素质与成绩报告单。", kNone, kVocational, Prints(Dialog::Cjd, 4, "3", "是", 20)},
              {"lblZGBYMC", "毕业名册", "打印职高毕业生名册。", kNone, kVocational, Prints(Dialog::Bymc, 6, "3", "是", 35)}},
};
