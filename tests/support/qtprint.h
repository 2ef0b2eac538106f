#pragma once

#include <QString>
#include <ostream>

// Readable failure output for texts and text lists.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
