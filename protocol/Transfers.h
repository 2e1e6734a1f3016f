#pragma once
// The transfers' procedures: moves between two schools of the county, moves to another county of
// the province (each step on both counties' servers), the migration of the archive, and the
// resumption after a suspension. Their lists are ops of "open_xs_yd" (protocol/StatusChange.h);
// their withdrawal is "open_xs_yd_zx_delete". Rows are sent under their column names.
#include "protocol/Procedure.h"
#include "protocol/StatusChange.h"
#include "protocol/Terms.h"

#include <QDate>

namespace protocol {

// ---- Inside the county

// A move registered by the sending school (op 1) or by the receiving one (op 2).
namespace open_xs_yd_zx_insert_xqn {
enum Op { BySender = 1, ByReceiver = 2 };
inline constexpr Procedure Proc{"open_xs_yd_zx_insert_xqn",
                                {"XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR", "YSXM", "YXXDM",
                                 "sendingname", "YBJBH", "YBJ", "XSXM", "XXXDM", "receivingname", "XBJBH", "XBJ", "ZXYY", "BZ",
                                 "GUID_ID"},
                                {BySender, ByReceiver}};
} // namespace open_xs_yd_zx_insert_xqn

// The other school's decision ("是" or "否" in "agree") on the state SPLXM it saw; the receiving
// school names the class in XBJBH. The same inside the county and inside the province.
inline constexpr std::initializer_list<const char*> kSchoolDecisionValues = {
    "agree", "user", "date", "YDRQ", "BZ", "ZXYY", "XH", "XM", "YSXM", "YXXDM", "sendingname", "YBJBH",
    "YBJ", "XSXM", "XXXDM", "receivingname", "XBJBH", "XBJ", "XN", "XQ", "NJM", "ZXLXM", "SPLXM", "GUID_ID"};

namespace open_xs_yd_zx_xxsp_xqn {
enum Op { BySender = 1, ByReceiver = 2 };
inline constexpr Procedure Proc{"open_xs_yd_zx_xxsp_xqn", kSchoolDecisionValues, {BySender, ByReceiver}};
} // namespace open_xs_yd_zx_xxsp_xqn

// ---- Inside the province: every step goes to both counties' servers.

// Whether the student may move now, asked of the sending county's server: [XH, XM, XN, XQ].
namespace open_xs_yd_check_ydjs {
enum Op { Check = 0 };
inline constexpr Procedure Proc{"open_xs_yd_check_ydjs", {"XH", "XM", "XN", "XQ"}, {Check}, true};
} // namespace open_xs_yd_check_ydjs

// The registration on the sending county's server; "type" is the move kind of that side.
namespace open_xs_yd_zx_insert_sn {
enum Op { BySender = 1, ByReceiver = 2 };
inline constexpr Procedure Proc{"open_xs_yd_zx_insert_sn",
                                {"sendingname", "receivingname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ",
                                 "XGR", "YSXM", "YXXDM", "YBJBH", "YBJ", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "BZ", "SPLXM",
                                 "type", "GUID_ID"},
                                {BySender, ByReceiver}};
} // namespace open_xs_yd_zx_insert_sn

// The registration on the receiving county's server, with the student's record as the sending
// county keeps it ("record.*": its columns, named apart from the move's own).
namespace open_xs_yd_zx_insert_sn_jbxx {
enum Op { BySender = 1, ByReceiver = 2 };
inline constexpr Procedure Proc{
    "open_xs_yd_zx_insert_sn_jbxx",
    {"sendingname", "receivingname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR", "YSXM", "YXXDM", "YBJBH",
     "YBJ", "XSXM", "XXXDM", "XBJBH", "XBJ", "ZXYY", "BZ", "SPLXM", "type",
     "record.MZM", "record.XBM", "record.ZZMMM", "record.HKLBM", "record.CYM", "record.CSRQ", "record.JTDZ", "record.JTDH",
     "record.JHRSJ", "record.JTYM", "record.PY", "record.BNBH", "record.SFZS", "record.HKSXM", "record.JYJSXM", "record.HKBZ",
     "record.JHR", "record.SFZ", "record.XJFH", "record.XSZT", "record.TJM", "record.SFXQJY", "record.YBYXX", "record.SXZF",
     "record.GATQM", "record.TC", "record.FQ", "record.FQDW", "record.MQ", "record.MQDW", "record.XNBH", "record.XZSM",
     "record.HKSZDSM", "record.JTXZSM", "record.JTHKSZDSM", "record.RXFSSM", "record.BZ2", "record.RXNF", "record.JHRGXSM",
     "record.BZ", "record.SXM", "record.XXDM", "record.BJBH", "record.BJMC", "record.NJM",
     "GUID_ID"},
    {BySender, ByReceiver}};
} // namespace open_xs_yd_zx_insert_sn_jbxx

// The other school's decision, on both servers.
namespace open_xs_yd_zx_xxsp_sn {
enum Op { BySender = 1, ByReceiver = 2 };
inline constexpr Procedure Proc{"open_xs_yd_zx_xxsp_sn", kSchoolDecisionValues, {BySender, ByReceiver}};
} // namespace open_xs_yd_zx_xxsp_sn

// A decision of the other county's central school or bureau on its side of a move, taken on
// that county's server ("servercounty": that county).
namespace open_xs_yd_sp_tmp_upate_outxian {
enum Op { Refuse = 2, Approve = 3 };
inline constexpr Procedure Proc{"open_xs_yd_sp_tmp_upate_outxian",
                                {"servercounty", "XN", "XQ", "GUID_ID", "YDM", "SPLXM", "YSXM", "YXXDM", "XSXM", "XXXDM", "user",
                                 "date", "opinion"},
                                {Refuse, Approve}};
} // namespace open_xs_yd_sp_tmp_upate_outxian

// Closes one server's side of an approved move once the archive moved: from the schools' forms
// or from the approval page.
namespace open_xs_yd_zx_update_sn_move {
enum Op { BySchool = 1, ByApproval = 2 };
inline constexpr Procedure Proc{"open_xs_yd_zx_update_sn_move",
                                {"unitname", "user", "date", "XN", "XQ", "SPLXM", "GUID_ID"},
                                {BySchool, ByApproval}};
} // namespace open_xs_yd_zx_update_sn_move

// The migration of a student's archive from the source county's server to the target's, table by
// table and batch by batch.
namespace pub_open_move_stu {
enum Op {
    Tables = 1,     // the tables an archive consists of
    TableExists = 11,
    ClearTarget = 21, // the target's rows of the student in the table, before they come again
    // On the target, for every table of the list: whether it is there and, where it is, the
    // student's rows cleared, all in one transaction. One row per table: TableName, SFCZ, SL
    // (rows cleared), ERROR (why the table's rows could not be cleared; empty when they were).
    ClearTargetTables = 22,
    // The source's rows: their count, the columns without rows, the first batch, the batch
    // after "lastkey". A batch has the columns as Columns answers them, in their order and with
    // their attributes, then the row's key again as kBatchKey; the dialog takes its container's
    // columns from the first batch.
    Count = 31, Columns = 32, FirstBatch = 33, NextBatch = 34,
    // On the source, for every table of the list: whether it is there and the student's rows in
    // it, answered as ClearTargetTables answers (SL the count).
    CountSourceTables = 35,
};
// "table" and "key" name one table and its key column; for ClearTargetTables and
// CountSourceTables they are lists, separated by kListSeparator, the keys in the tables' order.
inline constexpr char kListSeparator = ',';
inline constexpr char kBatchKey[] = "_KEY";
inline constexpr Procedure Proc{"pub_open_move_stu",
                                {"from", "to", "XH", "table", "key", "lastkey", "batch"},
                                {Tables, TableExists, ClearTarget, ClearTargetTables, Count, Columns, FirstBatch, NextBatch,
                                 CountSourceTables}};
} // namespace pub_open_move_stu

// ---- Resumption after a suspension

// The resumption of the suspended student XH into class XBJBH; "suspension" is the suspension's
// GUID_ID.
namespace open_xs_yd_fx_insert {
enum Op { Register = 0 };
inline constexpr Procedure Proc{"open_xs_yd_fx_insert",
                                {"school", "schoolname", "XM", "XH", "XN", "XQ", "NJM", "YDRQ", "LRRQ", "LRR", "XGRQ", "XGR",
                                 "XXXDM", "XBJBH", "XBJ", "BZ", "suspension", "GUID_ID"},
                                {Register}};
} // namespace open_xs_yd_fx_insert

namespace open_xs_yd_fx_delete {
enum Op { Withdraw = 1 };
inline constexpr Procedure Proc{"open_xs_yd_fx_delete", kWithdrawalValues, {Withdraw}};
} // namespace open_xs_yd_fx_delete

} // namespace protocol
