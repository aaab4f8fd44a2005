// Printing a program: the text coloured as the editor shows it, in the editor's font, with a
// header (the title and the page number above two rules) and a footer (who printed it, and
// the date, below a rule) on every page.
#pragma once

#include <QString>

class QPrinter;
class QTextDocument;

namespace q9 {

// Prints every page of 'source' on 'printer' (or the pages the print dialog chose).
void PrintProgram(QPrinter *printer, const QTextDocument *source, const QString &title);

// Today's date as the footer shows it: "Tuesday, December 15, 2026".
QString PrintDate();

} // namespace q9
