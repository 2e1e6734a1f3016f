#pragma once
// The county's exam rooms: the arrangement of one school's candidates into rooms of 30, the
// room rows it appends and the renumbering of a subject's rooms into the schools' blocks. Pure
// functions over the rows the server read, so that the rules are tested without a database;
// "open_hk_sc_zkxx" reads the rows, calls them and writes the rooms in one transaction.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace server::procs::exam {

inline constexpr const char* kRooms = "HK_SC_ZKXX";
inline constexpr int kRoomSize = 30;
inline constexpr int kMaxRooms = 999; // three digits of a room number
inline constexpr const char* kTooManyRooms = "试场数超过999个，无法编排！";
inline constexpr const char* kRenumberFault = "程序错误，请重新登录系统，如还是出现相同错误请联系软件开发商！";

// A candidate row of a school's grade in number order: an empty number (SFKH "是"), registered in
// the subject (KSCS_ 3), or neither (counts for nothing but may open or close a room's range).
struct RoomRow {
    QString Kh;
    bool Empty = false;
    bool Registered = false;
};

// One room as the arrangement makes it; SKS and KHS are the sizes of the two lists.
struct Room {
    QString School; // HKXXDM
    int Serial = 0; // 1..999
    QString First;  // QSH
    QString Last;   // JSH
    QStringList Candidates; // KSLB, the seat order
    QStringList Empty;      // KHLB
};

// The room number: characters 5-6 of the county's exam region code, then the serial in 3 digits.
QString RoomNumber(const QString& sxm2, int serial);

// Appends a room of the school with the next serial and advances it; a serial past 999 is
// refused with kTooManyRooms.
void AppendRoom(QList<Room>& rooms, const QString& school, int& serial, const QString& first, const QString& last,
                const QStringList& candidates, const QStringList& empty);

// Arranges one school: its grade's rows in number order fill rooms of 30 (empty numbers counted
// in the room whose range holds them, trailing ones absorbed by the school's last room), then
// the special candidates (registered numbers of other grades) fill its last partial room up to
// 30 and rooms of their own. serial is the next free serial; the next school starts a new room.
void ArrangeSchool(const QString& school, const QList<RoomRow>& rows, const QStringList& specials, int& serial,
                   QList<Room>& rooms);

// Gives each room of a subject the number of its school's block: a school's k-th room (in its
// present order) takes the k-th serial of the school's block. A school with more rooms than its
// block is refused with kRenumberFault.
void RenumberSubject(QList<Room>& rooms, const QHash<QString, QList<int>>& blocks);

// The blocks of the renumbering: each school, in order, as many consecutive serials from 1 as
// its largest subject has rooms. More than 999 in all is refused with kTooManyRooms.
QHash<QString, QList<int>> RoomBlocks(const QStringList& schools, const QHash<QString, int>& largest);

} // namespace server::procs::exam
