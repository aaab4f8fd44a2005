// Program text is bytes. The editor shows them as Windows-1252 characters (the five byte values
// that code page leaves undefined as the Latin-1 characters of the same value), so every byte
// has exactly one character and back: a file survives being opened and saved unchanged.
#pragma once

#include <QByteArray>
#include <QString>

namespace q9 {

// Line ends come back as "\n"; 'lineEnd' receives the file's convention: "\n" when every line
// end of the text is a bare LF, else "\r\n" (the .Q9 format's own).
QString DecodeProgramText(const QByteArray &bytes, QByteArray *lineEnd = nullptr);

// Writes "\n" (and the paragraph separator U+2029) as 'lineEnd'. A character no byte stands
// for becomes "?" and sets *lost.
QByteArray EncodeProgramText(const QString &text, const QByteArray &lineEnd, bool *lost = nullptr);

// The byte of one character, or -1 when no byte stands for it.
int ByteOfChar(QChar c);
QChar CharOfByte(unsigned char byte);

// Replaces every character no byte stands for by "?" (text typed or pasted into the editor).
QString KeepEncodable(const QString &text);

} // namespace q9
