#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// Writes WAV files for tests, in code instead of binary fixtures.
//
//   wavfixture::Spec spec;            // 48 kHz stereo 24-bit, one second of silence
//   spec.tones = {{1000, -20}, {440, -6}};   // a sine per channel
//   spec.bext = wavfixture::Bext{172800000, "sSPEED=025.000-ND\r\n"};
//   ASSERT_TRUE(wavfixture::write(dir.filePath("Mix.L.wav"), spec));
//
// Layout: header ("RIFF" or "RF64"+"ds64"), bext if any, "fmt ", `before`, "data",
// `after`. Sizes in the header always match what is written.
namespace wavfixture {

enum class Sample { Int16, Int24, Int32, Float32 };

// A sine at `frequency` Hz whose peak is `dbfs` below full scale (0 = full scale).
struct Tone {
    double frequency = 1000;
    double dbfs = -20;
};

// A raw chunk. An odd-sized one gets a zero pad byte unless `pad` is false.
struct Chunk {
    QByteArray id; // four bytes
    QByteArray data;
    bool pad = true;
};

struct Bext {
    quint64 timeReference = 0;
    QByteArray description; // at most 256 bytes; NUL-filled
};

struct Spec {
    int channels = 2;
    int samrate = 48000;
    Sample sample = Sample::Int24;
    qint64 frames = 48000;
    std::vector<Tone> tones; // channel i plays tones[i]; channels without one are silent
    std::optional<Bext> bext;
    std::vector<Chunk> before; // between "fmt " and "data"
    std::vector<Chunk> after; // after "data"
    bool rf64 = false; // "RF64" with a ds64 chunk and 0xFFFFFFFF size fields
};

int bitsOf(Sample sample); // 16, 24, 32, 32

// The broadcast-wave chunk of `bext` (602 data bytes, the time reference at 338).
Chunk bextChunk(const Bext& bext);
// An "iXML" chunk holding `xml` as it is.
Chunk ixmlChunk(const QByteArray& xml);

// The whole file in memory (for short files and byte-level tests).
QByteArray build(const Spec& spec);
// Writes the file, sample data in blocks; false when it could not be written.
bool write(const QString& path, const Spec& spec);
// A whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);

} // namespace wavfixture
