// The county's settings pages on the server: the township and community viewers.
#include "server/tests/procs_fixture.h"

#include "server/core/DemoData.h"

// Its own namespace: the test files of a binary are compiled together.
namespace settings_config_tests {

using namespace server;
using namespace server::test;

namespace {

const QString kTownships = QStringLiteral("open_mb_xz");

class SettingsConfig : public ProcsTest {
protected:
    // The viewers' array: the caller's id before his kind.
    static QVariantList Xz(const SessionContext& s, int op) { return {op, s.UserId, s.UserKind, s.SXM, QString(), QString()}; }
};

TEST_F(SettingsConfig, TownshipsAndCommunitiesAreShownToAnySignedInUserWithTheIdBeforeTheKind)
{
    const SessionContext user = Session(QLatin1String(demo::kSchool1User));
    const Answer towns = Open(user, kTownships, Xz(user, 12));
    EXPECT_EQ(towns.Fields, (QStringList{QStringLiteral("XZM"), QStringLiteral("XZSM")}));
    EXPECT_EQ(towns.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM MB_XZ")));
    ASSERT_GT(towns.Count(), 0);

    const Answer communities = Open(user, kTownships, Xz(user, 11));
    EXPECT_EQ(communities.Fields, (QStringList{QStringLiteral("HKSZDM"), QStringLiteral("HKSZDSM"), QStringLiteral("XZSM"),
                                               QStringLiteral("PCS"), QStringLiteral("BZ")}));
    ASSERT_EQ(communities.Count(), Count(QStringLiteral("SELECT COUNT(*) FROM MB_HKSZD")));
    // Each community names its township by the township's text.
    const QString code = communities.Value(0, QStringLiteral("HKSZDM")).toString();
    EXPECT_EQ(communities.Value(0, QStringLiteral("XZSM")).toString(),
              Text(QStringLiteral("SELECT x.XZSM FROM MB_HKSZD h JOIN MB_XZ x ON x.XZM = h.XZM WHERE h.HKSZDM = ?"), {code}));

    // The kind before the id (the usual head) is someone else's identity.
    EXPECT_FALSE(Refusal(user, kTownships, {12, user.UserKind, user.UserId, user.SXM, QString(), QString()}).isEmpty());
    EXPECT_FALSE(Refusal(user, kTownships, Xz(user, 99)).isEmpty());
}

} // namespace

} // namespace settings_config_tests
