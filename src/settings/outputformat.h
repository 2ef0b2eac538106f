#pragma once

#include <QString>

class Prefs;

// What an output-format text (`outformat`, one of `outformatlist`) asks for.
// The fixed texts are told apart by their words, read here once:
// exactly "Inbetween"; else "interleaved" or "Inbetween" in it is one file;
// anything else is one file per channel; "32" asks for float samples.
struct OutputFormat {
    enum class Layout {
        MultiMono, // one mono file per channel
        Interleaved, // one interleaved file
        Inbetween, // one file; a video source goes out as a MOV with its picture
    };
    Layout layout = Layout::Interleaved;
    int bits = 24; // 24-bit integer or 32-bit float samples

    bool multiMono() const { return layout == Layout::MultiMono; }
    bool floatSamples() const { return bits == 32; }
};

OutputFormat parseOutputFormat(const QString& text);
// The format of the current settings.
OutputFormat outputFormat(const Prefs& prefs);
