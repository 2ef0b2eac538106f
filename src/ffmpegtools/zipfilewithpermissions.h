#pragma once

#include "util/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct zip;

// A ZIP reader for downloaded tool archives. Extraction restores a member's
// Unix permission bits (upper 16 bits of its external attributes) when the
// archive holds them, and never writes outside the target folder: absolute
// names, ".." and symbolic links (in the archive or on disk) are refused.
class ZipFileWithPermissions {
public:
    // One member as the central directory lists it.
    struct Member {
        qint64 index = -1;
        QString name;
        qint64 size = 0;
        quint32 mode = 0; // Unix mode, 0 when the archive holds none
    };

    static Result<ZipFileWithPermissions> open(const QString& path);
    ZipFileWithPermissions(ZipFileWithPermissions&& other) noexcept;
    ZipFileWithPermissions& operator=(ZipFileWithPermissions&& other) noexcept;
    ZipFileWithPermissions(const ZipFileWithPermissions&) = delete;
    ZipFileWithPermissions& operator=(const ZipFileWithPermissions&) = delete;
    ~ZipFileWithPermissions();

    // In the archive's order.
    const std::vector<Member>& members() const { return m_members; }
    QStringList namelist() const;

    // Extracts into targetFolder, keeping the member's sub-folders; returns the
    // written file's path.
    Result<QString> extract(const QString& name, const QString& targetFolder);
    Result<QString> extract(const Member& member, const QString& targetFolder);
    // A member's content.
    Result<QByteArray> read(const Member& member);

private:
    explicit ZipFileWithPermissions(zip* archive, QString path);

    zip* m_archive = nullptr;
    QString m_path;
    std::vector<Member> m_members;
};

// Whether a member name stays inside the folder it is extracted to.
bool isSafeMemberName(const QString& name);
