// Test entry point shared by every test binary: a QApplication exists for the whole run,
// so widget, event-loop and network tests work in every binary.
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Every case starts with the client folder in a fresh temporary folder of its own, removed when
// the case ends, so that no case writes settings or caches into the build tree or leaves them for
// the next case. A fixture may point it elsewhere for its own length.
class ClientFolderPerCase : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("TEQA_CLIENT_DIR", m_dir->path().toUtf8());
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        qunsetenv("TEQA_CLIENT_DIR");
        m_dir.reset();
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void DefaultEnv(const char* name, const QByteArray& value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

} // namespace

int main(int argc, char** argv)
{
    // The same whether ctest, a person or a debugger runs the binary.
    DefaultEnv("QT_QPA_PLATFORM", "offscreen");
    DefaultEnv("LANG", "C.UTF-8");
    DefaultEnv("TEQA_SOURCE_DIR", TEQA_SOURCE_DIR_DEFAULT);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ClientFolderPerCase);
    return RUN_ALL_TESTS();
}
