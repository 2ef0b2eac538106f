/*
 * Finds the "chan" atoms in a movie file's header and overwrites eight bytes in each one that
 * matches. The top-level atoms are stepped over on disk by their headers until "moov" turns up.
 * That atom is read whole and searched in memory, where children() cuts a range into atoms and
 * soundExtensions() tells where a sample entry's own atoms begin. The search only collects
 * offsets; writing starts once it has ended. The offsets count from the start of "moov", so each
 * write adds that atom's place in the file.
 */
#include "media/movchan.h"

#include "util/writeguard.h"

#include <QFile>
#include <QtEndian>
#include <functional>

namespace {

// The movie header holds only tables; a larger one is not a file we wrote.
constexpr quint64 kMaxMoov = 256 * 1024 * 1024;
// The low 16 bits stay free for the channel count: six channels give 147 * 65536 + 6 = 9633798.
constexpr quint32 kDiscreteInOrder = 147u << 16; // kAudioChannelLayoutTag_DiscreteInOrder
constexpr quint32 kUseChannelBitmap = 1u << 16;

quint32 be32(const QByteArray& b, qint64 at)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(b.constData() + at));
}

quint64 be64(const QByteArray& b, qint64 at)
{
    return qFromBigEndian<quint64>(reinterpret_cast<const uchar*>(b.constData() + at));
}

struct Atom {
    qint64 start = 0; // of its header
    qint64 body = 0; // of its content
    qint64 end = 0;
    QByteArray type;
};

// The atoms of [from, to) in `data`; stops at the first that does not fit.
std::vector<Atom> children(const QByteArray& data, qint64 from, qint64 to)
{
    std::vector<Atom> out;
    qint64 at = from;
    while (to - at >= 8) {
        quint64 size = be32(data, at);
        qint64 header = 8;
        // A 32-bit size of 1 means the real size follows the type as 64 bits, which makes the
        // header 16 bytes long; 0 means the atom runs to the end of its range.
        if (size == 1) {
            if (to - at < 16)
                break;
            size = be64(data, at + 8);
            header = 16;
        } else if (size == 0) {
            size = static_cast<quint64>(to - at);
        }
        // A size below its own header could keep the loop from moving on, and one past the range
        // would send later reads outside it. An atom at 100 with size 24 has its body at 108, and
        // the next one starts at 124.
        if (size < static_cast<quint64>(header) || size > static_cast<quint64>(to - at))
            break;
        out.push_back({at, at + header, at + static_cast<qint64>(size), data.mid(at + 4, 4)});
        at += static_cast<qint64>(size);
    }
    return out;
}

// Where the extension atoms of a sound sample description start, by its version.
qint64 soundExtensions(const QByteArray& data, const Atom& entry)
{
    if (entry.end - entry.start < 36)
        return -1;
    const quint16 version = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(data.constData() + entry.start + 16));
    // Version 1 adds 16 bytes to the 36 of version 0. An unknown version gives -1, and the caller
    // skips that entry.
    const qint64 header = version == 0 ? 36 : version == 1 ? 52 : version == 2 ? 72 : -1;
    return header < 0 || entry.end - entry.start < header ? -1 : entry.start + header;
}

} // namespace

Status markChannelsInOrder(const QString& path, int channels)
{
    if (Status allowed = writableFile(path); !allowed)
        return allowed;
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return Status::failure(file.errorString());
    const qint64 length = file.size();

    // Top level: read headers only, up to the movie header.
    qint64 at = 0;
    qint64 moovAt = -1;
    quint64 moovSize = 0;
    while (length - at >= 8) {
        if (!file.seek(at))
            return Status::failure(file.errorString());
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            break;
        quint64 size = be32(head, 0);
        if (size == 1 && head.size() == 16)
            size = be64(head, 8);
        else if (size == 0)
            size = static_cast<quint64>(length - at);
        // A size of 1 whose 64-bit field could not be read in full is still 1 here, so it is
        // refused as well.
        if (size < 8 || size > static_cast<quint64>(length - at))
            return Status::failure(QStringLiteral("its atoms do not fit the file"));
        if (head.mid(4, 4) == "moov") {
            moovAt = at;
            moovSize = size;
            break;
        }
        at += static_cast<qint64>(size);
    }
    if (moovAt < 0)
        return Status::failure(QStringLiteral("it has no movie header"));
    // Checked before the read below, which takes the whole atom into memory.
    if (moovSize > kMaxMoov)
        return Status::failure(QStringLiteral("its movie header is too large"));
    if (!file.seek(moovAt))
        return Status::failure(file.errorString());
    const QByteArray moov = file.read(static_cast<qint64>(moovSize));
    if (static_cast<quint64>(moov.size()) != moovSize)
        return Status::failure(QStringLiteral("its movie header could not be read"));

    std::vector<qint64> patches; // offsets in moov of the chan contents to rewrite
    const auto top = children(moov, 0, moov.size());
    if (top.empty())
        return Status::failure(QStringLiteral("its movie header could not be read"));
    std::function<void(const Atom&)> walk = [&](const Atom& atom) {
        static const QList<QByteArray> containers = {"moov", "trak", "mdia", "minf", "stbl"};
        if (containers.contains(atom.type)) {
            for (const Atom& child : children(moov, atom.body, atom.end))
                walk(child);
            return;
        }
        if (atom.type != "stsd" || atom.end - atom.body < 8)
            return;
        // Version, flags and the entry count fill the first 8 bytes of the content; the entries
        // follow them.
        for (const Atom& entry : children(moov, atom.body + 8, atom.end)) {
            const qint64 ext = soundExtensions(moov, entry);
            if (ext < 0)
                continue;
            for (const Atom& extension : children(moov, ext, entry.end)) {
                // Counted from the content, the layout tag is at 4, the bitmap at 8 and the number
                // of channel descriptions at 12. An atom that carries descriptions is not touched.
                if (extension.type == "chan" && extension.end - extension.body >= 16
                    && be32(moov, extension.body + 4) == kUseChannelBitmap && be32(moov, extension.body + 12) == 0)
                    patches.push_back(extension.body);
            }
        }
    };
    walk(top.front());

    for (const qint64 body : patches) {
        uchar fields[8];
        // Tag and bitmap are neighbours, so one write replaces both and no atom changes its
        // length. Without matches the loop does nothing and the call succeeds.
        qToBigEndian<quint32>(kDiscreteInOrder | static_cast<quint32>(channels & 0xFFFF), fields);
        qToBigEndian<quint32>(0, fields + 4);
        if (!file.seek(moovAt + body + 4)
            || file.write(reinterpret_cast<const char*>(fields), sizeof fields) != sizeof fields)
            return Status::failure(QStringLiteral("its channel layout could not be written: %1").arg(file.errorString()));
    }
    // QFile buffers what is written, so a write error may show only here.
    if (!file.flush())
        return Status::failure(file.errorString());
    return success();
}
