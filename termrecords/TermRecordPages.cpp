/*
 * Makes the term record pages known to the page registry. Two selector pages are described here as
 * plain data, a title and two links each, while the other pages are form classes registered by
 * type. registerTermRecordPages has to run before one of these pages can be looked up in the
 * registry.
 */
#include "termrecords/TermRecordPages.h"

#include "shell/LinkSelectFrm.h"
#include "shell/ManBase3Frm.h"
#include "shell/ManBase4Frm.h"
#include "shell/PageRegistry.h"
#include "termrecords/XSJLManFrm.h"
#include "termrecords/XsCFManFrm.h"
#include "termrecords/XsKNBZManFrm.h"
#include "termrecords/XsKQManFrm.h"
#include "termrecords/XsPYManFrm.h"
#include "termrecords/XsSZManFrm.h"
#include "termrecords/XsRZQKManFrm.h"
#include "termrecords/XsTJMFrm.h"
#include "termrecords/XsTZMFrm.h"

namespace {

// Awards and punishments: the selector shows the function's title until a page was left for it.
const teqa::SelectorDesc kAwardsPunishments = {
    .Title = "学生奖励与处分登记",
    .Caption = "奖励和处分登记",
    .Links = {{"lblJL", "学生奖励登记", "登记当前学期学生所获奖励。", 1},
              {"lblCF", "学生处分登记", "登记当前学期学生的处分，或取消以前所受的处分。", 2}},
};

// Comments and attendance: the selector shows the function's own caption.
const teqa::SelectorDesc kCommentsAttendance = {
    .Title = "期末评语及考勤登记",
    .Links = {{"lblJL", "学生期末评语登记",
               "登记当前学期学生的期末评语，高三年级最后一个学期的评语为综合评语，最后汇总进入“泓屿省普通高中学生综合素质评价表”。", 1},
              {"lblKNBZ", "学生考勤情况登记", "登记当前学期学生考勤情况。", 2}},
};

} // namespace

// A selector has no form class here, so it is registered under a class name given as text,
// together with its description. The descriptions are constants of static lifetime and outlast the
// call.
void registerTermRecordPages(PageRegistry& registry)
{
    registry.registerSelector(QStringLiteral("TXsJLCFSelectForm"), kAwardsPunishments);
    registry.registerPage<TXSJLManForm, TManBase4Form>();
    registry.registerPage<TXsCFManForm, TManBase4Form>();
    registry.registerPage<TXsRZQKManForm, TManBase4Form>();
    registry.registerPage<TXsKNBZManForm, TManBase4Form>();
    registry.registerSelector(QStringLiteral("TXsPyKqSelectForm"), kCommentsAttendance);
    registry.registerPage<TXsPYManForm, TManBase4Form>();
    registry.registerPage<TXsKQManForm, TManBase4Form>();
    // The one page here registered with TManBase3Form as its base; the others go with
    // TManBase4Form.
    registry.registerPage<TXsSZManForm, TManBase3Form>();
    registry.registerPage<TXsTJManForm, TManBase4Form>();
    registry.registerPage<TXsTZManForm, TManBase4Form>();
}
