#pragma once
// The procedures of the shell's own pages and bases: the manage notes, the index tree's levels,
// the pick dialogs, the password, the personal information, the messages and the news board.
#include "protocol/Procedure.h"

namespace protocol {

// Error classes of refusals that are the user's own mistake (at sign-in, at the password change, a
// code or name another record already holds): the client shows their text as it stands, not as a
// failure of the database.
namespace usererror {
inline constexpr const char* LoginFailed = "LoginFailed";       // unknown account or wrong password
inline constexpr const char* LoginThrottled = "LoginThrottled"; // too many failures; try later
inline constexpr const char* AccountDisabled = "AccountDisabled";
inline constexpr const char* PasswordRefused = "PasswordRefused"; // a password change refused: old or new
// A code or name that another record holds: the text names the field ("用户帐号xx已存在"), so a
// dialog puts the cursor on it.
inline constexpr const char* ValueTaken = "ValueTaken";
inline constexpr const char* All[] = {LoginFailed, LoginThrottled, AccountDisabled, PasswordRefused, ValueTaken};
} // namespace usererror

// The students' management notes, the manage bases' own record.
namespace open_xs_glbz {
enum Op { Entry = 1, Query = 2 };
inline constexpr Procedure Proc{"open_xs_glbz", {"school", "class", "year", "term"}, {Entry, Query}};
} // namespace open_xs_glbz

// The index tree's five levels, one loader each: [index kind, user id, user kind, county, school,
// function, year, term, the codes of the levels above (level0 first), an empty value]. The index
// kind stands first and the user id before the user kind, so they have no standard head.
namespace pub_open_data_first {
inline constexpr Procedure Proc{"pub_open_data_first", {"index", "id", "kind", "county", "school", "node", "year", "term", "end"},
                                {0}, true};
} // namespace pub_open_data_first

namespace pub_open_data_second {
inline constexpr Procedure Proc{"pub_open_data_second",
                                {"index", "id", "kind", "county", "school", "node", "year", "term", "level0", "end"}, {0}, true};
} // namespace pub_open_data_second

namespace pub_open_data_third {
inline constexpr Procedure Proc{"pub_open_data_third",
                                {"index", "id", "kind", "county", "school", "node", "year", "term", "level0", "level1", "end"},
                                {0}, true};
} // namespace pub_open_data_third

namespace pub_open_data_fourth {
inline constexpr Procedure Proc{
    "pub_open_data_fourth",
    {"index", "id", "kind", "county", "school", "node", "year", "term", "level0", "level1", "level2", "end"}, {0}, true};
} // namespace pub_open_data_fourth

namespace pub_open_data_fifth {
inline constexpr Procedure Proc{
    "pub_open_data_fifth",
    {"index", "id", "kind", "county", "school", "node", "year", "term", "level0", "level1", "level2", "level3", "end"}, {0}, true};
} // namespace pub_open_data_fifth

// The pick dialogs' trees. code1 and code2 are what the op picks within: the top node or the
// county (21, 22, 41-43), the school (31, 32) or the township (42); "end" is always empty.
namespace pub_open_query_tree {
enum Op {
    SchoolTypes = 2,
    Top = 11,
    TopByStage = 12,
    Schools = 21,
    SchoolsByStage = 22,
    Classes = 31,
    Grades = 32,
    Townships = 41,
    Villages = 42,
    AllVillages = 43,
};
inline constexpr Procedure Proc{"pub_open_query_tree", {"code1", "code2", "end"},
                                {SchoolTypes, Top, TopByStage, Schools, SchoolsByStage, Classes, Grades, Townships, Villages,
                                 AllVillages}};
} // namespace pub_open_query_tree

// The user pickers' groups and accounts; population: how many accounts the picker may take (-1
// one).
namespace pub_open_sys_group_user {
enum Op {
    Top = 1,
    SchoolsOfType = 2,
    SchoolGroups = 3,
    SchoolAccounts = 4,
    GroupMembers = 5,
    BureauGroups = 11,
    BureauAdmins = 12,
    BureauUsers = 13,
    CentralSchools = 14,
    BureauAccounts = 15,
    AllSchoolGroups = 21,
};
inline constexpr Procedure Proc{"pub_open_sys_group_user", {"school", "group", "type", "parent", "population"},
                                {Top, SchoolsOfType, SchoolGroups, SchoolAccounts, GroupMembers, BureauGroups, BureauAdmins,
                                 BureauUsers, CentralSchools, BureauAccounts, AllSchoolGroups}};
} // namespace pub_open_sys_group_user

// The session's own password: the user name (not used: the account is the session's), the two
// digests and the new password, which the server holds to its minimum length.
namespace pub_save_password {
enum Op { Save = 0 };
inline constexpr Procedure Proc{"pub_save_password", {"user", "oldDigest", "newDigest", "password"}, {Save}};
} // namespace pub_save_password

// The caller's function tree, with no standard head: his id, kind and county must be the session's
// and "app" the record server's application.
namespace login_open_main_node {
inline constexpr Procedure Proc{"login_open_main_node", {"id", "kind", "app", "county"}, {0}, true};
} // namespace login_open_main_node

// The session's own account, one tab per op.
namespace login_info {
enum Op { Account = 1, Groups = 2, ClassRights = 3, GradeEntryRights = 4, Schools = 5 };
inline constexpr Procedure Proc{"login_info", {"app", "year", "term", "school"},
                                {Account, Groups, ClassRights, GradeEntryRights, Schools}};
} // namespace login_info

// Messages between users. The sender's name, school and address are the session's: the values
// sent for them are not used.
namespace open_oa_msg {
enum Op {
    Outbox = 1,
    Inbox = 2,
    Unread = 3,
    SystemMessages = 4,
    Message = 11, // opening it marks it read
    ReadBy = 12,
    Send = 21,
    AddReceiver = 22,
    DeleteSent = 31,
    DeleteReceived = 32,
    Reply = 41,
};
inline constexpr Procedure Proc{"open_oa_msg",
                                {"school", "guid", "ip", "title", "text", "sender", "senderSchool", "receiverName",
                                 "receiverId", "year", "term"},
                                {Outbox, Inbox, Unread, SystemMessages, Message, ReadBy, Send, AddReceiver, DeleteSent,
                                 DeleteReceived, Reply}};
} // namespace open_oa_msg

// The news board and the main window's unread counter; unit: the publishing unit of ops 21 and
// 22, page: op 22's page from 1.
namespace login_open_sys_news {
enum Op { Board = 1, Unread = 11, UnitCount = 21, UnitPage = 22 };
inline constexpr Procedure Proc{"login_open_sys_news", {"year", "term", "unit", "user", "school", "page"},
                                {Board, Unread, UnitCount, UnitPage}};
} // namespace login_open_sys_news

} // namespace protocol
