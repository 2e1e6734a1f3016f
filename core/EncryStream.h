#pragma once
// The file stream of the local cache: every byte is stored as its value minus 5 (mod 256)
// and read back plus 5. A file written through it replaces the old one only when complete.
#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

class QFileDevice;

class TEncryStream : public QIODevice {
public:
    enum TOpenMode {
        emCreate, // write a new file; it replaces the old one at Commit
        emRead,   // read an existing file
    };

    // Opens the file; raises AppError when it cannot be opened.
    TEncryStream(const QString& fileName, TOpenMode mode);
    ~TEncryStream() override;

    // Puts the written file in place of the old one; raises AppError on failure.
    // A stream destroyed without Commit leaves the old file untouched.
    void Commit();

    qint64 size() const override;
    bool seek(qint64 pos) override;

    // The whole file in one call.
    static void SaveToFile(const QString& fileName, const QByteArray& data);
    static QByteArray LoadFromFile(const QString& fileName);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QString m_fileName;
    std::unique_ptr<QFileDevice> m_file;
};
