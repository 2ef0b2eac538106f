/*
 * Reads and writes JSON settings files and decides which texts may serve as their names. A read
 * passes through readSettingsFileOf, which looks at the path, reads a limited number of bytes,
 * measures the nesting and only then parses; a failure comes back as a Result whose message names
 * the kind of file and its path. A write asks writableFile first, then replaces the target through
 * QSaveFile. The functions share no state, so no order of calls is needed between them.
 */
#include "settings/prefsfiles.h"

#include "util/fileidentity.h"
#include "util/outsidefile.h"
#include "util/outsidejson.h"
#include "util/writeguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace {

// Settings files are a few kilobytes; these limits keep a stray huge or
// deeply nested file from exhausting memory or the stack in the JSON code.
constexpr qint64 kMaxFileSize = outsidejson::kMaxBytes;
constexpr int kMaxNesting = outsidejson::kMaxDepth;

} // namespace

namespace prefsfiles {

QString resolvedPath(const QString& path)
{
    // The leading :: picks the function of the same name outside this namespace; an unqualified
    // call would find this one as well.
    return ::resolvedPath(path);
}

QStringList jsonNames(const QString& folder)
{
    QStringList names;
    const QString ending = QStringLiteral(".json");
    // A folder that does not exist gives an empty listing and so no names.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        // "Film.json" gives "Film"; "Film.JSON" is passed over, and so is a file called just
        // ".json", whose name would be empty.
        if (file.isFile() && name.endsWith(ending, Qt::CaseSensitive) && name.size() > ending.size())
            names.append(name.chopped(ending.size()));
    }
    return names;
}

bool isValidName(const QString& name)
{
    // Looser than fileNameProblem: "CON" and "a..b" pass here and are refused there. A NUL is
    // refused because system calls end a path at it.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// Reports the first problem found. An empty part or a lone "." passes; fileNameProblem tests for
// both itself.
std::optional<QString> characterProblem(const QString& part)
{
    // ".." names the folder above; refused anywhere so no reading of it can climb.
    if (part.contains(QLatin1String("..")))
        return QStringLiteral("it is \".\" or holds \"..\"");
    for (const QChar c : part) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("it holds a path separator (/ or \\)");
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("it holds a control character");
        if (QStringLiteral("<>:\"|?*").contains(c))
            return QStringLiteral("it holds one of the characters < > : \" | ? *");
    }
    return std::nullopt;
}

// The length test at the end counts UTF-8 bytes, not characters: 125 times "ä" makes 250 bytes and
// fits with ".json", 126 times makes 252 and does not.
std::optional<QString> fileNameProblem(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("the name is empty");
    if (name == QLatin1String("."))
        return QStringLiteral("it is \".\" or holds \"..\"");
    if (const auto problem = characterProblem(name))
        return problem;
    // Windows drops blanks and points at the end of a name, so "Film." and "Film" would mean the
    // same file there.
    if (name != name.trimmed() || name.endsWith(QLatin1Char('.')))
        return QStringLiteral("it begins or ends with a blank, or ends with a point");
    // A hidden file is not listed, so the name would vanish at the next start.
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("it begins with a point, which hides the file");
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL"), QStringLiteral("COM1"), QStringLiteral("COM2"), QStringLiteral("COM3"),
        QStringLiteral("COM4"), QStringLiteral("COM5"), QStringLiteral("COM6"), QStringLiteral("COM7"),
        QStringLiteral("COM8"), QStringLiteral("COM9"), QStringLiteral("LPT1"), QStringLiteral("LPT2"),
        QStringLiteral("LPT3"), QStringLiteral("LPT4"), QStringLiteral("LPT5"), QStringLiteral("LPT6"),
        QStringLiteral("LPT7"), QStringLiteral("LPT8"), QStringLiteral("LPT9")};
    // Only the part before the first point counts, in any case: "con.v2" is refused as "con",
    // while "console" passes.
    if (devices.contains(name.section(QLatin1Char('.'), 0, 0), Qt::CaseInsensitive))
        return QStringLiteral("Windows reserves it for a device");
    // 255 bytes is the usual limit of one file name, ".json" included.
    if ((name + QStringLiteral(".json")).toUtf8().size() > 255)
        return QStringLiteral("it is too long");
    return std::nullopt;
}

Result<Json> readSettingsFileOf(const QString& path, const QString& kind)
{
    const QString start = QStringLiteral("The %1 \"%2\" ").arg(kind, QDir::toNativeSeparators(path));
    auto unreadable = [&](const QString& why) {
        return Result<Json>::failure(start + QStringLiteral("could not be read: ") + why);
    };
    // QFileInfo follows links: a link to a folder counts as a folder, a dangling link as a missing
    // file.
    const QFileInfo info(path);
    if (!info.exists())
        return unreadable(QStringLiteral("the file does not exist."));
    if (info.isDir())
        return unreadable(QStringLiteral("it is a folder."));
    // A pipe or device would block or never end; one put there since is
    // refused by the open itself.
    if (!info.isFile())
        return unreadable(QStringLiteral("it is not a regular file."));
    const auto read = readOpened(openRegularFile(path), kMaxFileSize);
    if (!read)
        return unreadable(read.error() + QLatin1Char('.'));
    const QByteArray& bytes = *read;
    // Measured on the raw bytes, so a document that is too deep is refused before the parser
    // builds anything from it.
    if (outsidejson::nestingDepth(bytes) > kMaxNesting)
        return unreadable(QStringLiteral("it is nested too deeply."));

    Json parsed;
    try {
        parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::parse_error& e) {
        return unreadable(QStringLiteral("it is not valid JSON (error at byte %1).").arg(e.byte));
    } catch (const Json::exception&) {
        // A number beyond the range of a double, such as 1e999, raises out_of_range rather than
        // parse_error and ends here, without a byte position.
        return unreadable(QStringLiteral("it is not valid JSON."));
    }
    // A lone list or number is valid JSON too; refusing it here means a successful result always
    // holds an object.
    if (!parsed.is_object())
        return Result<Json>::failure(start + QStringLiteral("is not a JSON object."));
    return parsed;
}

} // namespace prefsfiles

QByteArray settingsFileText(const Json& object)
{
    // Invalid UTF-8 cannot come from a parsed file; replacing it beats throwing.
    const std::string text = object.dump(4, ' ', true, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<int>(text.size()));
}

Status writeSettingsFile(const QString& path, const Json& object)
{
    if (Status allowed = writableFile(path); !allowed)
        return allowed;
    const QByteArray text = settingsFileText(object);
    // QSaveFile collects the text in a temporary file and puts it in place of the target at
    // commit, so a failure before that leaves the old file whole.
    QSaveFile file(path);
    auto failed = [&]() {
        return Status::failure(QStringLiteral("The settings file \"%1\" could not be written: %2.")
                                   .arg(QDir::toNativeSeparators(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    if (file.write(text) != text.size()) {
        // The message must be built before cancelWriting, which replaces the error string with its
        // own.
        const Status reason = failed();
        file.cancelWriting();
        return reason;
    }
    // An error that shows only when buffered data reaches the disk surfaces here, so a full write
    // alone does not prove success.
    if (!file.commit())
        return failed();
    return success();
}

Result<Json> readSettingsFile(const QString& path)
{
    return prefsfiles::readSettingsFileOf(path, QStringLiteral("settings file"));
}
