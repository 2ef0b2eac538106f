#pragma once

#include "media/wavreader.h"
#include "util/result.h"

#include <QByteArray>
#include <QFile>

class QFileDevice;

// Flushes Qt's side and asks the system to put the bytes on the disk, so that
// a later write never reaches the disk ahead of an earlier one.
bool flushToDisk(QFileDevice& file);

// The 610-byte broadcast-wave chunk appended to a WAV that has none: every
// field zero except the time reference (samples since midnight).
QByteArray bextChunk(quint64 timeReference);

// Whether a file read as `facts` may get the chunk appended, or why it is left
// alone: only a plain RIFF or RF64 WAVE whose size field agrees with the file's
// length and still has room for 610 more bytes.
Status canStamp(const WavFacts& facts);

// Appends bextChunk(start) and then grows the size field (offset 4, or the ds64
// riffSize at offset 20). `file` must be open ReadWrite | Unbuffered, so that a
// failed write can never be flushed later; on any failure the file is cut back to
// its old length and its old size field, and the reason is returned.
Status setsam(QFileDevice& file, const WavFacts& facts, quint64 start);

// Opens `file` (its name set) ReadWrite | Unbuffered to change a WAV in place,
// and reads its facts through that handle, so the sizes are this file's. Never
// a device or pipe behind the name, never a file that is not there.
Result<WavFacts> openWavInPlace(QFile& file);

// Sets the speaker mask of a WAVE_FORMAT_EXTENSIBLE file (the dwChannelMask
// field of its "fmt " chunk) to 0, "not specified", for channels that stand in
// an order WAV's speaker positions cannot describe. A file without that field
// is left alone. `file` is open ReadWrite.
Status clearChannelMask(QFileDevice& file, const WavFacts& facts);
// The same for a file on disk, read and checked first.
Status clearChannelMask(const QString& path);
