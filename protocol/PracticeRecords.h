#pragma once
// The texts of the three practice records (research learning, social practice, community
// service) and their sizes in characters: the pages' fields, the import's columns and the
// database's columns take them from here, so that a text one of them accepts the others keep.
#include <QString>

#include <cstddef>
#include <string_view>

namespace protocol::practice_texts {

struct Text {
    std::string_view Field;
    int Size;
};

inline constexpr Text kResearch[] = {{"KTMC", 100}, {"KTCY", 300}, {"CDRW", 300}, {"CGXS", 100}, {"PJ", 400}, {"BZ", 400}};
inline constexpr Text kSocial[] = {{"SJNR", 100}, {"SJDD", 100}, {"SJDW", 100}, {"SJSJ", 10}, {"PJ", 400}, {"BZ", 400}};
inline constexpr Text kService[] = {{"FWNR", 100}, {"FWDD", 100}, {"JNDW", 100}, {"FWSJ", 10}, {"PJ", 400}, {"BZ", 400}};

// The size of a text of the record (0 for a field that is none of its texts).
template <std::size_t N>
constexpr int Size(const Text (&texts)[N], std::string_view field)
{
    for (const Text& t : texts)
        if (t.Field == field)
            return t.Size;
    return 0;
}

// The days of a social practice or a community service: digits and spaces, as their edits take.
inline bool DaysFit(const QString& days)
{
    for (const QChar c : days)
        if ((c < u'0' || c > u'9') && c != u' ')
            return false;
    return true;
}

inline QString DaysMessage(const QString& label) { return QStringLiteral("%1只能填写数字").arg(label); }

} // namespace protocol::practice_texts
